#include "tools/artwork/Artwork.h"

namespace condora::art {

void AddCoordinationArt(std::vector<ArtFile>& files) { (void)files; }

}  // namespace condora::art
