#pragma once

#include <vector>

namespace testing_support {

// The nice value of each thread of this process, from /proc.
std::vector<int> threadNiceness();

}
