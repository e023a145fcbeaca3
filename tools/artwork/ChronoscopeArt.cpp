#include "tools/artwork/Artwork.h"

namespace condora::art {

void AddChronoscopeArt(std::vector<ArtFile>& files) { (void)files; }

}  // namespace condora::art
