/*
 * Reads a tab-separated function list into rows indexed by function number and makes C++ tables,
 * declarations, an assembler block and a Markdown index from them. ReadFunctionList checks names,
 * results, resolvers and bindings against a profile. The Make functions rely on those checks, so
 * they need rows from a successful read with the same profile. HandlerOf and WordFormOf turn a
 * binding into C++ source text, and IsLumbo decides which of the two libraries' rules apply.
 * Nothing here touches the disk.
 */
#include "partsgen/partsengine_list.h"

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace partsgen {

namespace {

// The number is how many functions the list must hold: 808 means the numbers 0 to 807, each on one
// row. The last word builds the generated type names, such as EPartsResult and SPartsFunctionInfo.
constexpr SListProfile kParts{"PartsEngine", "partsengine", "src/parts/library/partsengine_functions.tsv",
                              808, "Parts"};
constexpr SListProfile kLumbo{"LumboEngine", "lumboengine", "src/engine3d/library/lumboengine_functions.tsv",
                              248, "Lumbo"};

// Compares the library name as text, not by address, so a copy of a profile works as well.
bool IsLumbo(const SListProfile& profile)
{
    return std::string(profile.library) == kLumbo.library;
}

// Gives one cell more than there are separators, empty ones included: "a::b" split at ':' gives
// "a", "" and "b". An empty text gives one empty cell, so callers may read the first cell without
// a check.
std::vector<std::string> Split(const std::string& line, char separator)
{
    std::vector<std::string> cells;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = line.find(separator, start);
        cells.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return cells;
        }
        start = end + 1;
    }
}

bool IsResult(const std::string& text, const SListProfile& profile)
{
    return text == "void" || text == "int" || text == "float" || text == "bool" || text == "string" ||
           (IsLumbo(profile) && text == "array<string>");
}

bool IsResolver(const std::string& text, const SListProfile& profile)
{
    if (IsLumbo(profile)) {
        return text == "none" || text == "engine" || text == "plugin" || text == "instance";
    }
    static const std::set<std::string> kPlain = {"none", "engine", "activity", "message", "component"};
    if (kPlain.count(text) != 0) {
        return true;
    }
    for (const char* prefix : {"view:", "sprite:"}) {
        const std::string p = prefix;
        // The prefix must be followed by digits alone: "view:12" passes, while "view:" and
        // "view:x" do not. ResolverEnum later reads those digits without checking them again.
        if (text.rfind(p, 0) == 0 && text.size() > p.size()) {
            return text.find_first_not_of("0123456789", p.size()) == std::string::npos;
        }
    }
    return false;
}

// The C++ handler a binding stands for; empty when the binding is unknown.
std::string HandlerOf(const SFunctionRow& row, const SListProfile& profile)
{
    const std::vector<std::string> parts = Split(row.binding, ':');
    const std::string& kind = parts[0];
    // Row 12 gives "&DefaultOnly<12>", so the row's number must be set before this is called.
    if (kind == "later" && parts.size() == 1) {
        return "&DefaultOnly<" + std::to_string(row.number) + ">";
    }
    if (kind == "fn" && (parts.size() == 1 || (parts.size() == 2 && parts[1] == "words"))) {
        return "&fn::" + row.name;
    }
    if (IsLumbo(profile)) {
        // Plain accessors of one instance field or one scene setting: get answers
        // it, set stores the argument after P (and I), ref writes it there.
        static const std::map<std::string, std::string> kLumboTemplates = {
            {"iget", "InstanceGet<&CInstance::"},     {"iset", "InstanceSet<&CInstance::"},
            {"iref", "InstanceRef<&CInstance::"},     {"sget", "SettingGet<&SSceneSettings::"},
            {"sset", "SettingSet<&SSceneSettings::"},
        };
        const auto entry = kLumboTemplates.find(kind);
        // The table's texts stop inside the template argument because the class differs by kind;
        // the field and the closing bracket are added here, so "iget:f" gives
        // "&InstanceGet<&CInstance::f>".
        if (entry != kLumboTemplates.end() && parts.size() == 2 && !parts[1].empty()) {
            return "&" + entry->second + parts[1] + ">";
        }
        // Ends the search for this library, so the model bindings below count as unknown in its
        // list.
        return {};
    }
    static const std::map<std::string, std::string> kModelTemplates = {
        {"get", "ModelGet"},      {"set", "ModelSet"},      {"clamp", "ModelSetClamped"},
        {"rgb", "ModelSetColor"}, {"set4", "ModelSetFour"},
    };
    if (parts.size() == 2) {
        // "get:f" gives "&ModelGet<&CGUIModel::f>". The field name is not checked here; a wrong
        // one shows only when the generated table is compiled.
        if (const auto entry = kModelTemplates.find(kind); entry != kModelTemplates.end()) {
            return "&" + entry->second + "<&CGUIModel::" + parts[1] + ">";
        }
    }
    // The third part goes in as a template argument after the field: "at:f:2" gives
    // "&ModelGetAt<&CGUIModel::f, 2>".
    if (kind == "at" && parts.size() == 3) {
        return "&ModelGetAt<&CGUIModel::" + parts[1] + ", " + parts[2] + ">";
    }
    return {};
}

// The C++ type of a word the machine passes or answers: an int, a float, a bool
// or, for a result, nothing; empty for any other type.
std::string WordType(const std::string& type, bool result)
{
    if (type == "int") {
        return "std::int32_t";
    }
    if (type == "float" || type == "bool" || (result && type == "void")) {
        return type;
    }
    return {};
}

// The types of the arguments, each given as "TYPE name"; "ref int x" gives "ref".
std::vector<std::string> ArgumentTypes(const SFunctionRow& row)
{
    std::vector<std::string> types;
    if (row.arguments.empty()) {
        return types;
    }
    for (const std::string& argument : Split(row.arguments, ',')) {
        const std::size_t start = argument.find_first_not_of(' ');
        const std::size_t end = argument.find(' ', start);
        // "int P, float x" splits into "int P" and " float x" and gives "int" and "float". A blank
        // argument gives an empty type, which WordType refuses. When no space follows the type,
        // the huge length makes substr take the rest.
        types.push_back(start == std::string::npos ? std::string() : argument.substr(start, end - start));
    }
    return types;
}

// Whether every argument and the result are words, at most eight arguments.
bool TakesOnlyWords(const SFunctionRow& row)
{
    const std::vector<std::string> types = ArgumentTypes(row);
    if (types.size() > 8 || WordType(row.result, true).empty()) {
        return false;
    }
    for (const std::string& type : types) {
        if (WordType(type, false).empty()) {
            return false;
        }
    }
    return true;
}

// The word form of a row's handler (see ryn3vm::SWordHandler), through which the
// machine runs its calls in place; empty for a handler that has none. Only a
// handler that never reaches the machine has one: no call of the program, no page
// of it, nothing that builds a message window's text (which asks the program for
// its speed and colour). So it is given to
//  - the plain accessors of the common model (get, at, set, clamp, rgb, set4) of a
//    part named by its int number, with word arguments and result: each finds or
//    makes the part and reads or stores one field of its model, nothing more.
//    Where the frame would read an argument into its field otherwise than from the
//    word alone (a bool the field keeps as a number, which the frame reads as the
//    program's int unchanged and as its bool as 0 or 1), the template answers none;
//  - a handler written one by one that the list marks "fn:words": its word form is
//    words::NAME beside fn::NAME, and it is marked only when that holds of it.
// Anything else that makes a part do more stays on the frame path.
std::string WordFormOf(const SFunctionRow& row, const SListProfile& profile)
{
    if (IsLumbo(profile) || !TakesOnlyWords(row)) {
        return {};
    }
    // A marked handler needs only word types: the demands below, a component resolver and an int
    // first, do not apply to it.
    if (row.binding == "fn:words") {
        return "&ryn3vm::plainhandler::Forms<&words::" + row.name + ">::kNeverReachingWords";
    }
    const std::vector<std::string> parts = Split(row.binding, ':');
    const std::vector<std::string> types = ArgumentTypes(row);
    // The templates find their part by its number, so the first argument must be that int.
    if (row.resolver != "component" || types.empty() || types[0] != "int") {
        return {};
    }
    // For a binding without a field this text is incomplete, but the branches below check the
    // number of parts before they use it.
    const std::string field = "&CGUIModel::" + (parts.size() >= 2 ? parts[1] : std::string());
    const std::string result = WordType(row.result, true);
    const std::string number = std::to_string(row.number);
    // The values after the part's number, all of one type.
    const auto values = [&](std::size_t count) {
        // The count leaves out the part's number, so "rgb" with 3 needs four arguments in all. The
        // second argument sets the type and the later ones must match: (int, int, int, int)
        // passes, (int, int, float, int) gives no word form.
        if (types.size() != count + 1 || row.result != "void") {
            return std::string();
        }
        for (std::size_t i = 2; i < types.size(); ++i) {
            if (types[i] != types[1]) {
                return std::string();
            }
        }
        return WordType(types[1], false);
    };
    const std::string& kind = parts[0];
    // Row 41 with "get:f", one int argument and an int result gives
    // "ModelGetWordForm<&CGUIModel::f, std::int32_t, 41>()". Unlike the setters, the getters also
    // carry the result type and the function number.
    if (kind == "get" && parts.size() == 2 && types.size() == 1 && row.result != "void") {
        return "ModelGetWordForm<" + field + ", " + result + ", " + number + ">()";
    }
    if (kind == "at" && parts.size() == 3 && types.size() == 1 && row.result != "void") {
        return "ModelGetAtWordForm<" + field + ", " + parts[2] + ", " + result + ", " + number + ">()";
    }
    static const std::map<std::string, std::pair<std::string, std::size_t>> kSetters = {
        {"set", {"ModelSetWordForm", 1}},
        {"clamp", {"ModelSetClampedWordForm", 1}},
        {"rgb", {"ModelSetColorWordForm", 3}},
        {"set4", {"ModelSetFourWordForm", 4}},
    };
    if (const auto setter = kSetters.find(kind); setter != kSetters.end() && parts.size() == 2) {
        if (const std::string type = values(setter->second.second); !type.empty()) {
            return setter->second.first + "<" + field + ", " + type + ">()";
        }
    }
    return {};
}

// The lookup throws on a name outside the map; ReadFunctionList has refused such results before.
// "array<string>" is in the map for both libraries, though only the LumboEngine list may use it.
std::string ResultEnum(const std::string& result, const SListProfile& profile)
{
    static const std::map<std::string, std::string> kNames = {
        {"void", "Void"}, {"int", "Int"},       {"float", "Float"},
        {"bool", "Bool"}, {"string", "String"}, {"array<string>", "StringArray"}};
    return std::string("E") + profile.word + "Result::" + kNames.at(result);
}

// Gives the enumerator and, through type, the number after the colon: "view:12" gives
// "EPartsResolver::View" and 12, "component" gives -1. For LumboEngine type is left untouched, as
// its table has no such column.
std::string ResolverEnum(const std::string& resolver, int& type, const SListProfile& profile)
{
    if (IsLumbo(profile)) {
        static const std::map<std::string, std::string> kLumboNames = {
            {"none", "None"}, {"engine", "Engine"}, {"plugin", "Plugin"}, {"instance", "Instance"}};
        return "ELumboResolver::" + kLumboNames.at(resolver);
    }
    type = -1;
    const std::size_t colon = resolver.find(':');
    const std::string kind = resolver.substr(0, colon);
    if (colon != std::string::npos) {
        type = std::atoi(resolver.c_str() + colon + 1);
    }
    static const std::map<std::string, std::string> kNames = {
        {"none", "None"},           {"engine", "Engine"}, {"activity", "Activity"}, {"message", "Message"},
        {"component", "Component"}, {"view", "View"},     {"sprite", "Sprite"}};
    return "EPartsResolver::" + kNames.at(kind);
}

// Makes a C++ string literal. Quotes and backslashes are the characters escaped; tabs and line
// feeds cannot occur in a cell, because the list is split at them.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

std::string Declaration(const SFunctionRow& row)
{
    return row.result + " " + row.name + "(" + row.arguments + ")";
}

}  // namespace

// The match is exact, including case, and an unknown name gives null. The profiles are constants
// of this unit, so the pointer stays valid for the whole run.
const SListProfile* FindProfile(const std::string& library)
{
    for (const SListProfile* profile : {&kParts, &kLumbo}) {
        if (library == profile->library) {
            return profile;
        }
    }
    return nullptr;
}

const SListProfile& PartsEngineProfile()
{
    return kParts;
}

// Puts each row at the index of its number, whatever its place in the list, so rows[n].number is n
// after a success. It goes on after an error, so one run reports the faults of many rows. The
// result is whether errors is empty, so the caller must pass in an empty list.
bool ReadFunctionList(const std::string& text, std::vector<SFunctionRow>& rows,
                      std::vector<std::string>& errors, const SListProfile& profile)
{
    const int count = profile.count;
    // A slot counts as free while its number is below 0, so the default number of SFunctionRow
    // must be negative.
    rows.assign(count, SFunctionRow());
    std::set<std::string> names;
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    auto fail = [&](const std::string& reason) {
        errors.push_back("line " + std::to_string(lineNumber) + ": " + reason);
    };
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::vector<std::string> cells = Split(line, '\t');
        // Empty cells count: a row without a default still needs both tabs around it, six tabs in
        // all.
        if (cells.size() != 7) {
            fail("a row has seven cells: number, name, result, arguments, resolver, default, binding");
            continue;
        }
        SFunctionRow row{-1, cells[1], cells[2], cells[3], cells[4], cells[5], cells[6], lineNumber};
        char* end = nullptr;
        const long number = std::strtol(cells[0].c_str(), &end, 10);
        // The range is checked on the long, before it is narrowed to int and used as an index.
        if (cells[0].empty() || *end != '\0' || number < 0 || number >= count) {
            fail("the number '" + cells[0] + "' is not one of 0-" + std::to_string(count - 1));
            continue;
        }
        row.number = static_cast<int>(number);
        // The first row of a number stays and the second is dropped. This comes before the name
        // check, so a repeated row does not also complain about its name.
        if (rows[row.number].number >= 0) {
            fail("function " + cells[0] + " is listed twice (first on line " +
                 std::to_string(rows[row.number].line) + ")");
            continue;
        }
        if (row.name.empty() || !names.insert(row.name).second) {
            fail("the name '" + row.name + "' is empty or taken");
        }
        if (!IsResult(row.result, profile)) {
            fail("unknown result type '" + row.result + "'");
        }
        if (!IsResolver(row.resolver, profile)) {
            fail("unknown resolver '" + row.resolver + "'");
        }
        // For LumboEngine "fn:words" passes HandlerOf but is refused in the next branch, since
        // WordFormOf gives that library no word forms. Other bindings without a word form are no
        // error.
        if (HandlerOf(row, profile).empty()) {
            fail("unknown binding '" + row.binding + "'");
        } else if (row.binding == "fn:words" && WordFormOf(row, profile).empty()) {
            fail("a word form (fn:words) takes ints, floats and bools and answers one or nothing");
        }
        // Stored even when a check above has failed, so that the loop below does not also report
        // the number as having no row.
        rows[row.number] = row;
    }
    // A row skipped above, for a wrong cell count for instance, is reported twice: once by its
    // line and once here by its number.
    for (int number = 0; number < count; ++number) {
        if (rows[number].number < 0) {
            errors.push_back("function " + std::to_string(number) + " has no row");
        }
    }
    return errors.empty();
}

// Writes two arrays from the same rows in the same order, so entry n of kFunctions and entry n of
// kInfo belong to the same function.
std::string MakeDispatchTable(const std::vector<SFunctionRow>& rows, const SListProfile& profile)
{
    const bool typed = !IsLumbo(profile);
    std::string out = std::string("// Made by partsgen from ") + profile.stem +
                      "_functions.tsv: change the list, not this file.\n";
    out += "const ryn3vm::SLibraryFunction kFunctions[] = {\n";
    for (const SFunctionRow& row : rows) {
        // Empty for a row that stays on the frame path; its entry then ends after the handler.
        const std::string words = WordFormOf(row, profile);
        out += "    {" + std::to_string(row.number) + ", " + Quoted(row.name) + ", " +
               Quoted(Declaration(row)) + ", " + HandlerOf(row, profile) +
               (words.empty() ? std::string() : ", " + words) + "},\n";
    }
    out += std::string("};\n\nconst S") + profile.word + "FunctionInfo kInfo[] = {\n";
    for (const SFunctionRow& row : rows) {
        int type = -1;
        const std::string resolver = ResolverEnum(row.resolver, type, profile);
        std::string intValue = "0";
        std::string floatValue = "0.0f";
        std::string stringValue = "\"\"";
        // The result type fills at most one of the three default columns, and bool shares the int
        // column as 1 or 0. For void and array<string> all three keep their zero or empty values.
        if (row.result == "int") {
            intValue = row.defaultValue.empty() ? "0" : row.defaultValue;
        } else if (row.result == "bool") {
            intValue = row.defaultValue == "true" ? "1" : "0";
        } else if (row.result == "float") {
            // The suffix is added to the text as it stands, so a float default needs a decimal
            // point: "0.5" gives "0.5f", but "1" would give "1f", which is not valid C++.
            floatValue = (row.defaultValue.empty() ? "0.0" : row.defaultValue) + "f";
        } else if (row.result == "string") {
            stringValue = Quoted(row.defaultValue);
        }
        // A PartsEngine row with result int, default 5, resolver "view:3" and a bound handler
        // gives {EPartsResult::Int, 5, 0.0f, "", EPartsResolver::View, 3, false}. The order must
        // match the members of the info struct.
        out += "    {" + ResultEnum(row.result, profile) + ", " + intValue + ", " + floatValue + ", " +
               stringValue + ", " + resolver + ", " + (typed ? std::to_string(type) + ", " : std::string()) +
               (row.binding == "later" ? "true" : "false") + "},\n";
    }
    out += "};\n";
    return out;
}

std::string MakeHandlerDeclarations(const std::vector<SFunctionRow>& rows, const SListProfile& profile)
{
    std::string out = std::string("// Made by partsgen from ") + profile.stem +
                      "_functions.tsv: the handlers written one by one.\n";
    for (const SFunctionRow& row : rows) {
        // The other bindings name template instances, which need no declaration of their own. The
        // lines carry no namespace although the table refers to fn::NAME, so they belong inside
        // namespace fn; the words:: forms are not declared here.
        if (row.binding == "fn" || row.binding == "fn:words") {
            out += "ScriptValue " + row.name + "(const ryn3vm::CCallFrame& call);\n";
        }
    }
    return out;
}

// The functions come out in number order because rows is indexed by number; the numbers themselves
// are not written.
std::string MakeAssemblerBlock(const std::vector<SFunctionRow>& rows, const SListProfile& profile)
{
    std::string out = std::string("; Made by partsgen from ") + profile.stem + "_functions.tsv.\n.library " +
                      profile.library + "\n";
    for (const SFunctionRow& row : rows) {
        out += "    .function " + Declaration(row) + "\n";
    }
    return out + ".end\n";
}

std::string MakeIndex(const std::vector<SFunctionRow>& rows, const SListProfile& profile)
{
    std::string out =
        IsLumbo(profile)
            ? "# The \"LumboEngine\" library\n\n"
              "Made by `partsgen` from `src/engine3d/library/lumboengine_functions.tsv`; the build\n"
              "writes the same text beside the library, and a test compares the two.\n"
              "Resolver: what the leading arguments name (`plugin`: the plug-in number P; `instance`: P\n"
              "and the instance number I; `engine`: the engine object; `none`: nothing). Default: the\n"
              "result when P or I names nothing, and for a frame that does not match the declaration.\n"
              "`later`: bound to its default only.\n\n"
              "| No. | declaration | resolver | default | binding |\n|---|---|---|---|---|\n"
            : "# The \"PartsEngine\" library\n\n"
              "Made by `partsgen` from `src/parts/library/partsengine_functions.tsv`; the build\n"
              "writes the same text beside the library, and a test compares the two.\n"
              "Resolver: how the first argument finds its object (`component`: the part, made on first\n"
              "use; `view:T`: the part turned into type T; `sprite:K`: the plain part with sprite kind K\n"
              "in the state slot). Default: the result when no part, activity or message is found, and\n"
              "for a frame that does not match the declaration. `later`: bound to its default only.\n\n"
              "| No. | declaration | resolver | default | binding |\n|---|---|---|---|---|\n";
    for (const SFunctionRow& row : rows) {
        // String defaults are shown in quotes so that an empty one is visible as "", and void
        // shows "-". The other types show the cell as it stands in the list, so an empty int
        // default stays blank here while the table gets 0.
        std::string value = row.defaultValue;
        if (row.result == "string" || row.result == "array<string>") {
            value = "\"" + value + "\"";
        } else if (row.result == "void") {
            value = "-";
        }
        out += "| " + std::to_string(row.number) + " | `" + Declaration(row) + "` | " + row.resolver + " | " +
               value + " | " + (row.binding == "later" ? "later" : "bound") + " |\n";
    }
    return out;
}

}  // namespace partsgen
