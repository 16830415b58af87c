#pragma once

#include <QLabel>
#include <QWidget>
#include <memory>
#include <string>
#include <variant>

#include "app/widgets/bound_value.h"
#include "core/review/hit_summary.h"
#include "core/util/ordered_map.h"

namespace orvelune {

using BoolValue = BoundValue<bool>;
using IntValue = BoundValue<int>;
using TextValue = BoundValue<std::string>;

using CounterLabels = OrderedMap<QLabel*>;
using CounterVars = OrderedMap<std::shared_ptr<TextValue>>;

// The widgets and values of the main window by key.
using RegistryEntry = std::variant<QWidget*, std::shared_ptr<BoolValue>, std::shared_ptr<IntValue>, CounterLabels,
                                   CounterVars, FrequencyCounts>;
using WidgetRegistry = OrderedMap<RegistryEntry>;

// The entry under `key` as T; throws std::out_of_range when it is missing or
// of another kind.
template <typename T>
T registry_get(const WidgetRegistry& registry, const std::string& key) {
    const RegistryEntry* entry = registry.find(key);
    if (!entry || !std::holds_alternative<T>(*entry)) throw std::out_of_range("widget registry: no " + key);
    return std::get<T>(*entry);
}

// The widget under `key`, cast to W.
template <typename W>
W* registry_widget(const WidgetRegistry& registry, const std::string& key) {
    auto* widget = dynamic_cast<W*>(registry_get<QWidget*>(registry, key));
    if (!widget) throw std::out_of_range("widget registry: " + key + " has another type");
    return widget;
}

}  // namespace orvelune
