// Splits VeyraRun's command line into switch and value pairs.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace mainsystem {

class CCmdLineCutter {
public:
    // (name, value): a switch has a one-character name, a plain argument an
    // empty one. In command-line order.
    using Pair = std::pair<std::string, std::string>;

    virtual ~CCmdLineCutter() = default;

    // False on a switch without "=" or a quote that is never closed; the pairs
    // are then incomplete and must not be used.
    bool Cut(const std::string& commandLine);
    const std::vector<Pair>& GetPairs() const { return pairs_; }

private:
    std::vector<Pair> pairs_;
};

}  // namespace mainsystem
