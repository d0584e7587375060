#pragma once

#include <cstddef>

namespace ambimod {

/// Asks the system to back a large block with transparent huge pages (Linux): one page fault
/// per 2 MB instead of per 4 KB, where a fault costs about as much as copying its 4 KB many
/// times over. Only whole huge pages inside the block are named, and only pages not yet touched
/// take the advice; elsewhere this does nothing.
void advise_huge_pages(void* data, std::size_t size);

}  // namespace ambimod
