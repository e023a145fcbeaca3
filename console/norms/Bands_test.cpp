#include "console/norms/Bands.h"

#include <gtest/gtest.h>
