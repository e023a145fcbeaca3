#include "console/norms/History.h"

#include <gtest/gtest.h>
