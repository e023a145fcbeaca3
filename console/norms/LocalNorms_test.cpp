#include "console/norms/LocalNorms.h"

#include <gtest/gtest.h>
