// Counts the global operator new calls of the executable it is linked into, so that a test
// or benchmark can check how much a piece of code allocates.
#pragma once

#include <cstddef>

namespace vorma::codec::test {

size_t AllocationCount();
size_t AllocatedBytes();

}  // namespace vorma::codec::test
