// The settings store that stands in for the system registry: keys, subkeys and
// string or integer values, kept in one file and rewritten atomically.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct RegistryValue {
    enum class Type { String, Integer };
    std::string name;
    Type type = Type::String;
    std::string text;
    std::uint32_t number = 0;
};

// Key paths are Shift_JIS text with backslash separators, starting with the root
// ("HKEY_CURRENT_USER\\Software\\Maker\\Game"); names compare without regard to
// ASCII case, as the system registry does. Key and value names are only ever
// data inside the store file, never host paths. Every operation reads the file
// afresh under a lock, so the engine and the setup programs share one store.
class RegistryStore {
public:
    // Larger store files are treated as damaged rather than read.
    static constexpr std::size_t kMaxFileSize = 16u << 20;

    // $VEYRA_REGISTRY_ROOT when set, else $XDG_CONFIG_HOME/veyrarun, else
    // ~/.config/veyrarun.
    static std::string DefaultFolder();

    explicit RegistryStore(std::string folder = DefaultFolder());

    // Creates the key and every missing key above it.
    bool CreateKey(std::string_view key);
    bool KeyExists(std::string_view key) const;
    // False when the key does not exist or still has subkeys.
    bool DeleteKey(std::string_view key);

    // Creates the key when needed, then sets the value.
    bool SetString(std::string_view key, std::string_view name, std::string_view value);
    bool SetInteger(std::string_view key, std::string_view name, std::uint32_t value);
    // False when the key or value is missing or the value has the other type.
    bool GetString(std::string_view key, std::string_view name, std::string& value) const;
    bool GetInteger(std::string_view key, std::string_view name, std::uint32_t& value) const;
    bool DeleteValue(std::string_view key, std::string_view name);

    // Direct subkeys' names and the key's values, in the order they were made;
    // false when the key does not exist.
    bool EnumerateSubkeys(std::string_view key, std::vector<std::string>& names) const;
    bool EnumerateValues(std::string_view key, std::vector<RegistryValue>& values) const;

    const std::string& Folder() const { return folder_; }
    std::string FilePath() const;

    // Called after the new store is written and synced but before it replaces
    // the old one; answering false abandons the write there, as a crash would.
    void SetBeforeCommitHook(std::function<bool()> hook) { beforeCommit_ = std::move(hook); }

private:
    struct Key;
    struct Data;

    bool Read(Data& data) const;
    bool Write(const Data& data) const;
    bool Modify(const std::function<bool(Data&)>& change);
    bool SetValue(std::string_view key, std::string_view name, RegistryValue::Type type,
                  std::string_view text, std::uint32_t number);
    // False when the key or value is missing or the value has another type.
    bool GetValue(std::string_view key, std::string_view name, RegistryValue::Type type,
                  RegistryValue& value) const;

    std::string folder_;
    std::function<bool()> beforeCommit_;
};

}  // namespace platform
