#include "tools/artwork/Artwork.h"

namespace condora::art {

void AddVcmArt(std::vector<ArtFile>& files) { (void)files; }

}  // namespace condora::art
