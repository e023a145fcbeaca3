#include "tests/vcm/VcmSeries.h"

#include <gtest/gtest.h>
