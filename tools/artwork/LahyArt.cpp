#include "tools/artwork/Artwork.h"

namespace condora::art {

void AddLahyArt(std::vector<ArtFile>& files) { (void)files; }

}  // namespace condora::art
