#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace ambimod {

struct SmdLink {
    std::int32_t bone = 0;
    float weight = 0;
};

/// The links of one vertex, used like a vector (push_back, assign, size, empty, iteration,
/// indexing). Nearly every vertex has one to four links, so up to four are kept inside the vertex
/// itself: a mesh then costs no allocation per vertex and a vertex takes 72 bytes, not the 64 of a
/// vector plus a heap block of 32 or more. Longer lists move to the heap and grow as pairs are
/// added.
class SmdLinks {
  public:
    static constexpr std::size_t inline_capacity = 4;

    SmdLinks() = default;
    SmdLinks(std::initializer_list<SmdLink> links) { assign(links.begin(), links.end()); }
    SmdLinks(const SmdLinks& other) { assign(other.begin(), other.end()); }
    SmdLinks(SmdLinks&& other) noexcept : size_(other.size_) {
        std::memcpy(static_cast<void*>(slots_), other.slots_, sizeof slots_);
        other.size_ = 0;  // the heap block, if any, is ours now
    }
    SmdLinks& operator=(const SmdLinks& other) {
        if (this != &other) assign(other.begin(), other.end());
        return *this;
    }
    SmdLinks& operator=(SmdLinks&& other) noexcept {
        if (this != &other) {
            release();
            size_ = other.size_;
            std::memcpy(static_cast<void*>(slots_), other.slots_, sizeof slots_);
            other.size_ = 0;
        }
        return *this;
    }
    ~SmdLinks() { release(); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    SmdLink* begin() { return data(); }
    SmdLink* end() { return data() + size_; }
    const SmdLink* begin() const { return data(); }
    const SmdLink* end() const { return data() + size_; }
    SmdLink& operator[](std::size_t i) { return data()[i]; }
    const SmdLink& operator[](std::size_t i) const { return data()[i]; }

    void push_back(const SmdLink& link) {
        if (size_ == std::numeric_limits<std::uint32_t>::max()) throw std::length_error("SmdLinks");
        // Full at the inline four, and on the heap at every power of two from eight on.
        const bool full = size_ == inline_capacity ||
                          (size_ >= 2 * inline_capacity && std::has_single_bit(size_));
        SmdLink* links = full ? grow() : data();
        links[size_] = link;
        ++size_;
    }

    template <class Iterator>
    void assign(Iterator first, Iterator last) {
        const auto count = static_cast<std::size_t>(std::distance(first, last));
        release();
        size_ = 0;
        SmdLink* links = slots_;
        if (count > inline_capacity) {
            links = allocate(count);
            set_heap(links);
        }
        std::copy(first, last, links);
        size_ = static_cast<std::uint32_t>(count);
    }

    void clear() {
        release();
        size_ = 0;
    }

  private:
    bool on_heap() const { return size_ > inline_capacity; }

    SmdLink* heap() const {
        SmdLink* links;
        std::memcpy(&links, slots_, sizeof links);
        return links;
    }
    void set_heap(SmdLink* links) { std::memcpy(static_cast<void*>(slots_), &links, sizeof links); }

    SmdLink* data() { return on_heap() ? heap() : slots_; }
    const SmdLink* data() const { return on_heap() ? heap() : slots_; }

    // Room for `count` links, a power of two of at least eight.
    static SmdLink* allocate(std::size_t count) {
        if (count > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("SmdLinks");
        return new SmdLink[std::max<std::size_t>(2 * inline_capacity, std::bit_ceil(count))];
    }

    // Moves the links into a block of twice the room and gives it; size_ is not changed yet.
    SmdLink* grow() {
        SmdLink* links = allocate(std::size_t{size_} + 1);
        std::copy(data(), data() + size_, links);
        release();
        set_heap(links);
        return links;
    }

    void release() {
        if (on_heap()) delete[] heap();
    }

    std::uint32_t size_ = 0;
    SmdLink slots_[inline_capacity];  // the links, or the heap block's address once on the heap
};

}  // namespace ambimod
