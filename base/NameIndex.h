// A hash index of names that compare without regard to ASCII letter case,
// as the class library compares identifiers. Open addressing with linear
// probing over one array of (32-bit hash, value), 8 bytes a slot for a
// 32-bit value: a look-up mostly reads one slot and, on a matching hash,
// the name the value stands for. No allocation per entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/SysUtils.h"

// NameOf(value) gives the name a value is filed under; it must not change
// while the value is in the index.
template <class T, class NameOf>
class TNameIndex {
public:
    explicit TNameIndex(NameOf nameOf = NameOf()) : nameOf_(nameOf) {}

    size_t Count() const { return count_; }

    // The value filed under the name, or null.
    const T* Find(std::string_view name) const
    {
        if (slots_.empty()) return nullptr;
        const uint32_t hash = Hash(name);
        for (size_t i = hash & Mask(); slots_[i].hash; i = (i + 1) & Mask())
            if (slots_[i].hash == hash && SameText(nameOf_(slots_[i].value), name)) return &slots_[i].value;
        return nullptr;
    }

    // Asks the processor to fetch the slot where a look-up of `name` starts,
    // so that a look-up a little later does not wait for memory.
    void Prefetch(std::string_view name) const
    {
        if (!slots_.empty()) __builtin_prefetch(&slots_[Hash(name) & Mask()]);
    }

    // The value's name must not be in the index yet.
    void Insert(const T& value)
    {
        if (2 * (count_ + 1) > slots_.size()) Grow();
        Place({Hash(nameOf_(value)), value});
        ++count_;
    }

    // Files the value under `name` unless a value is filed under it already
    // (then false, and nothing changes). NameOf need not know the value yet:
    // only the values already filed are asked their names.
    bool TryInsert(std::string_view name, const T& value)
    {
        if (2 * (count_ + 1) > slots_.size()) Grow();
        const uint32_t hash = Hash(name);
        size_t i = hash & Mask();
        for (; slots_[i].hash; i = (i + 1) & Mask())
            if (slots_[i].hash == hash && SameText(nameOf_(slots_[i].value), name)) return false;
        slots_[i] = {hash, value};
        ++count_;
        return true;
    }

    // Takes out the value (compared with ==) filed under its name.
    void Erase(const T& value)
    {
        if (slots_.empty()) return;
        size_t i = Hash(nameOf_(value)) & Mask();
        for (; !(slots_[i].hash && slots_[i].value == value); i = (i + 1) & Mask())
            if (!slots_[i].hash) return;
        // Close the gap: move up each later entry of the run whose home slot
        // does not lie between the gap and it (backward-shift deletion).
        for (size_t next = (i + 1) & Mask(); slots_[next].hash; next = (next + 1) & Mask()) {
            const size_t home = slots_[next].hash & Mask();
            if (((next - home) & Mask()) >= ((next - i) & Mask())) {
                slots_[i] = slots_[next];
                i = next;
            }
        }
        slots_[i] = TSlot();
        --count_;
    }

    // Never 0, which marks an empty slot.
    static uint32_t Hash(std::string_view name)
    {
        // FNV-1a over the upper-cased bytes, then mixed so that names that
        // differ in their last characters only spread over the whole table.
        uint64_t hash = 14695981039346656037ull;
        for (char c : name) {
            if (c >= 'a' && c <= 'z') c = char(c - 32);
            hash = (hash ^ uint8_t(c)) * 1099511628211ull;
        }
        hash ^= hash >> 33;
        hash *= 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 33;
        return uint32_t(hash) ? uint32_t(hash) : 1;
    }

private:
    // The table never outgrows 32-bit slot numbers, so the stored hash still
    // tells an entry's home slot when the table grows.
    struct TSlot {
        uint32_t hash = 0;  // 0: empty
        T value = T();
    };

    size_t Mask() const { return slots_.size() - 1; }

    void Place(const TSlot& entry)
    {
        size_t i = entry.hash & Mask();
        while (slots_[i].hash) i = (i + 1) & Mask();
        slots_[i] = entry;
    }

    void Grow()
    {
        std::vector<TSlot> old(slots_.empty() ? 8 : 2 * slots_.size());
        old.swap(slots_);
        for (const TSlot& entry : old)
            if (entry.hash) Place(entry);
    }

    NameOf nameOf_;
    std::vector<TSlot> slots_;  // a power of two in size, at most half full
    size_t count_ = 0;
};
