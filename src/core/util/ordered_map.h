#pragma once

#include <string>
#include <utility>
#include <vector>

namespace orvelune {

// A map from text keys that keeps its keys in insertion order. Assigning to an
// existing key changes its value and keeps its place. Lookups are linear: the
// maps of this program hold a few dozen entries at most.
template <typename Value>
class OrderedMap {
public:
    using Entry = std::pair<std::string, Value>;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<Entry> entries) {
        for (const Entry& entry : entries) (*this)[entry.first] = entry.second;
    }

    Value& operator[](const std::string& key) {
        if (Value* value = find(key)) return *value;
        entries_.emplace_back(key, Value{});
        return entries_.back().second;
    }
    const Value* find(const std::string& key) const {
        for (const Entry& entry : entries_) {
            if (entry.first == key) return &entry.second;
        }
        return nullptr;
    }
    Value* find(const std::string& key) { return const_cast<Value*>(std::as_const(*this).find(key)); }

    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    bool operator==(const OrderedMap& other) const { return entries_ == other.entries_; }

private:
    std::vector<Entry> entries_;
};

}  // namespace orvelune
