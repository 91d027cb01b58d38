/*
 * Provides zero-filled memory at the alignment a device transfer asks for, released with the
 * object.
 */
#include "drives/BlockDevice.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace vel {

tqAlignedBuffer::tqAlignedBuffer(std::size_t size, std::size_t alignment) : m_size(size) {
  const std::size_t align = std::max<std::size_t>(alignment, alignof(std::max_align_t));
  // aligned_alloc wants a multiple of the alignment: 513 bytes at 512 take 1024, and size 0 still
  // gets one block. Size() keeps reporting the size asked for.
  const std::size_t rounded = (std::max<std::size_t>(size, 1) + align - 1) / align * align;
  m_data = static_cast<std::uint8_t*>(std::aligned_alloc(align, rounded));
  if (!m_data) throw std::bad_alloc();
  std::memset(m_data, 0, rounded);
}

tqAlignedBuffer::~tqAlignedBuffer() { std::free(m_data); }

void tqAlignedBuffer::Zero(std::size_t from, std::size_t count) { std::memset(m_data + from, 0, count); }

}  // namespace vel
