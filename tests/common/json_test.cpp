#include "common/json.h"
#include <gtest/gtest.h>
