// Definition nodes built in memory for the filter tests, and signal helpers.
#pragma once

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/ex_reader.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "sound/filter_process.h"
#include "sound/wave_format.h"

namespace filtertest {

// An array of whole numbers behind the reader interface. Floats are converted from the same
// values, and there are no texts, so GetString hands back the default for any index.
class FakeArray : public IEXArrayReader {
public:
    explicit FakeArray(std::vector<int> values) : m_values(std::move(values)) {}
    int32_t GetType(int32_t index) override { return Exists(index) ? 1 : 0; }
    // The getters index the vector only after this check, which also turns away negative indexes
    // before they are cast to an unsigned type.
    bool Exists(int32_t index) override { return index >= 0 && index < GetSize(); }
    int32_t GetSize() override { return static_cast<int32_t>(m_values.size()); }
    int32_t GetInt(int32_t index, int32_t defaultValue) override
    {
        return Exists(index) ? m_values[static_cast<std::size_t>(index)] : defaultValue;
    }
    float GetFloat(int32_t index, float defaultValue) override
    {
        return Exists(index) ? static_cast<float>(m_values[static_cast<std::size_t>(index)]) : defaultValue;
    }
    void GetString(IString* out, int32_t, const char* defaultValue) override
    {
        if (out != nullptr) {
            out->SetText(defaultValue);
        }
    }

private:
    std::vector<int> m_values;
};

// One node: named values and named child nodes, the children in the order added.
class Node final : public IEXTreeReader {
public:
    // A node made this way has no type entry at all, unlike Node(""), which has one with empty
    // text; the factory tests use both.
    Node() = default;
    explicit Node(const std::string& type) { strings["種類"_sj] = type; }

    // The setters return the node itself so that calls can be chained. They return an lvalue, so a
    // chained temporary passed to Child is copied; such a copy shares its arrays and child nodes
    // with the source through the shared pointers.
    Node& Int(const std::string& key, int value)
    {
        ints[key] = value;
        return *this;
    }
    Node& Float(const std::string& key, float value)
    {
        floats[key] = value;
        return *this;
    }
    Node& Array(const std::string& key, std::vector<int> values)
    {
        arrays[key] = std::make_shared<FakeArray>(std::move(values));
        return *this;
    }
    // The child is taken by value, so values set later on the caller's node don't reach it. Names
    // may repeat: both children are then counted, but a lookup by name finds the first.
    Node& Child(const std::string& name, Node child)
    {
        children.emplace_back(name, std::make_shared<Node>(std::move(child)));
        return *this;
    }
    // Gives the child a name from the number of children so far, n0, n1 and so on, for tests where
    // only the order matters.
    Node& Child(Node child) { return Child("n" + std::to_string(children.size()), std::move(child)); }

    int32_t GetType(const char* path) override { return Exists(path) ? 1 : 0; }
    bool Exists(const char* path) override
    {
        return ints.count(path) + floats.count(path) + strings.count(path) + arrays.count(path) != 0 ||
               FindEntry(path) != nullptr;
    }
    int32_t GetInt(const char* path, int32_t defaultValue) override
    {
        const auto it = ints.find(path);
        return it == ints.end() ? defaultValue : it->second;
    }
    // A whole number is also readable as a float, so Int("x", 3) gives 3.0 here. GetInt does not
    // do the reverse and returns its default for a key set with Float.
    float GetFloat(const char* path, float defaultValue) override
    {
        const auto it = floats.find(path);
        if (it != floats.end()) {
            return it->second;
        }
        const auto i = ints.find(path);
        return i == ints.end() ? defaultValue : static_cast<float>(i->second);
    }
    void GetString(IString* out, const char* path, const char* defaultValue) override
    {
        if (out != nullptr) {
            const auto it = strings.find(path);
            out->SetText(it == strings.end() ? defaultValue : it->second.c_str());
        }
    }
    // Children are reported as the empty entries, indexed in the order added, and none as value
    // entries. Code that walks an effect by index therefore sees the order the test wrote.
    int32_t GetEmptyEntryCount() override { return static_cast<int32_t>(children.size()); }
    int32_t GetValueEntryCount() override { return 0; }
    bool GetEmptyEntryName(IString* out, int32_t index) override
    {
        if (out == nullptr || index < 0 || index >= GetEmptyEntryCount()) {
            return false;
        }
        out->SetText(children[static_cast<std::size_t>(index)].first.c_str());
        return true;
    }
    bool GetValueEntryName(IString*, int32_t) override { return false; }
    // The whole text is compared with the names of direct children, so a path with several steps
    // is not followed down. The pointer returned is still owned by this node.
    IEXTreeReader* FindEntry(const char* path) override
    {
        for (auto& [name, child] : children) {
            if (name == path) {
                return child.get();
            }
        }
        return nullptr;
    }
    // Names are compared whole here, as paths are.
    IEXTreeReader* FindChildEntry(const char* name) override { return FindEntry(name); }
    IEXTableReader* GetTable(const char*) override { return nullptr; }
    IEXArrayReader* GetArray(const char* path) override
    {
        const auto it = arrays.find(path);
        return it == arrays.end() ? nullptr : it->second.get();
    }

    std::map<std::string, int> ints;
    std::map<std::string, float> floats;
    std::map<std::string, std::string> strings;
    std::map<std::string, std::shared_ptr<FakeArray>> arrays;
    std::vector<std::pair<std::string, std::shared_ptr<Node>>> children;
};

// The two sizes derive from the rest: 16 bits in 2 channels make a frame of 4 bytes, and 44100 of
// those make 176400 bytes a second.
inline void SetFormat(tamber::CWaveFormat& format, std::uint32_t rate, std::uint32_t bits = 16,
                      std::uint32_t channels = 2)
{
    format.SetFormatTag(tamber::kFormatPcm);
    format.SetChannels(channels);
    format.SetSamplesPerSec(rate);
    format.SetBitsPerSample(bits);
    format.SetBlockAlign(channels * bits / 8);
    format.SetAvgBytesPerSec(rate * channels * bits / 8);
}

// Gives an empty pointer when the node's type makes no filter. The format is a local that ends
// with this call, while the filter returned lives on.
inline tamber::FilterPtr Make(Node& node, std::uint32_t rate = 44100, std::uint32_t bits = 16)
{
    tamber::CWaveFormat format;
    SetFormat(format, rate, bits);
    return tamber::CreateFilterProcess(&node, &format);
}

// The phase starts at zero, so the first sample is 0: a quarter of the rate as frequency gives 0,
// amplitude, 0, -amplitude, up to rounding.
inline std::vector<float> Sine(double freq, double rate, std::size_t count, double amplitude)
{
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] =
            static_cast<float>(amplitude * std::sin(2.0 * M_PI * freq * static_cast<double>(i) / rate));
    }
    return samples;
}

inline std::vector<float> Impulse(std::size_t count, float height = 1.0f)
{
    std::vector<float> samples(count, 0.0f);
    // An empty signal has no first sample to raise.
    if (count > 0) {
        samples[0] = height;
    }
    return samples;
}

// Amplitude of the component at `freq` over samples [from, end): a projection
// onto sine and cosine.
inline double AmplitudeAt(const std::vector<float>& samples, double freq, double rate, std::size_t from)
{
    // For a sine of amplitude A the matching sum over n samples comes to about A * n / 2, which
    // the factor 2 / n turns back into A; combining both sums makes the result independent of
    // phase. It is exact, up to rounding, over whole periods and approximate otherwise.
    double s = 0.0;
    double c = 0.0;
    for (std::size_t i = from; i < samples.size(); ++i) {
        const double phase = 2.0 * M_PI * freq * static_cast<double>(i) / rate;
        s += samples[i] * std::sin(phase);
        c += samples[i] * std::cos(phase);
    }
    // `from` leaves out the start, where a filter may still be settling. It has to be smaller than
    // the number of samples: equal to it, this would divide zero by zero.
    const double n = static_cast<double>(samples.size() - from);
    return 2.0 * std::sqrt(s * s + c * c) / n;
}

}  // namespace filtertest
