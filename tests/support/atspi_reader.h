#pragma once

#include <optional>
#include <string>

namespace orvelune::testing {

// Reads this program's own windows as a screen reader does: over the
// session's accessibility bus, from the objects Qt's bridge publishes.
// Each call walks the tree anew; the calls keep the event loop turning, so
// that the bridge in this process can answer them.
class AtspiReader {
public:
    // The description of the first object named `name`, searched from the
    // application's root; nothing if there is no such object or no bus.
    std::optional<std::string> description_of(const std::string& name) const;
};

}  // namespace orvelune::testing
