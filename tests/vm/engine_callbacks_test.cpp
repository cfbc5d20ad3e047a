// The check of the program functions the engine calls, and what components read of
// the program's functions by name.
#include "base/sjis_literal.h"
#include "machine_fixture.h"

namespace vmtest {
namespace {

using ryn3vm::CObjType;
namespace typecode = ryn3vm::typecode;

// Picks the one departure from what the engine expects: a float count in message, an int result of
// the rate function, or colour references that take one slot each instead of two.
enum class Fault { None, FloatCount, IntRate, NoVoidSlots };

// The three callbacks written by hand, one of them broken, and main.
qcfasm::CProgramWriter CallbackProgram(Fault fault)
{
    qcfasm::CProgramWriter writer;
    // Emits an empty body and registers the function. The number is the count of functions so far,
    // so it must be read before AddFunction appends this one. The address is taken after
    // FunctionStart, so it points at the Return.
    const auto add = [&writer](ryn3vm::FunctionDesc function) {
        const int number = static_cast<int>(writer.functions.size());
        writer.Emit(ryn3vm::Opcode::FunctionStart, {number});
        function.address = writer.GetCodeSize();
        writer.Emit(ryn3vm::Opcode::Return);
        writer.Emit(ryn3vm::Opcode::FunctionEnd, {number});
        return writer.AddFunction(std::move(function));
    };
    ryn3vm::FunctionDesc message;
    message.name = "message";
    message.returnType = CObjType(typecode::kVoid);
    qcfasm::AddArgument(message, qcfasm::MakeVariable("number", CObjType(typecode::kInt)));
    qcfasm::AddArgument(
        message, qcfasm::MakeVariable(
                     "count", CObjType(fault == Fault::FloatCount ? typecode::kFloat : typecode::kInt)));
    qcfasm::AddArgument(message, qcfasm::MakeVariable("text", CObjType(typecode::kString)));
    add(message);

    ryn3vm::FunctionDesc rate;
    rate.name = "message::detail::GetMessageSpeedRate";
    rate.returnType = CObjType(fault == Fault::IntRate ? typecode::kInt : typecode::kFloat);
    add(rate);

    ryn3vm::FunctionDesc colour;
    colour.name = "message::detail::GetReadMessageTextColor";
    colour.returnType = CObjType(typecode::kVoid);
    for (const char* name : {"red", "green", "blue"}) {
        ryn3vm::VariableDesc argument = qcfasm::MakeVariable(name, CObjType(typecode::kRefInt));
        // Adds the variable by hand and counts one slot for it, where AddArgument counts two for a
        // reference. Three references then make 3 slots against the 6 required.
        if (fault == Fault::NoVoidSlots) {
            colour.variables.push_back(argument);
            ++colour.argumentSlotCount;
        } else {
            qcfasm::AddArgument(colour, argument);
        }
    }
    add(colour);

    ryn3vm::FunctionDesc main;
    main.name = "main";
    main.returnType = CObjType(typecode::kVoid);
    // main comes after the three callbacks, so its number is 3.
    writer.mainFunction = add(main);
    return writer;
}

TEST_F(MachineTest, CallbackCheckNamesWhatDoesNotMatch)
{
    const std::vector<std::pair<Fault, std::string>> cases = {
        {Fault::FloatCount, "関数【 message 】の情報取得に失敗しました"_sj},
        {Fault::IntRate,
         "関数【 message::detail::GetMessageSpeedRate 】の戻り値の型が一致しません\n要求型 = 11, 実装型 = "_sj
         "10"},
        {Fault::NoVoidSlots,
         "関数【 message::detail::GetReadMessageTextColor 】の引数の数が一致しません\n要求数 = 6, 実装数 = "_sj
         "3"},
    };
    for (const auto& [fault, error] : cases) {
        SCOPED_TRACE(error);
        // Both lists would otherwise keep the texts of the case before, and each failed start must
        // give exactly one error and one notice.
        errors.clear();
        notices.clear();
        Write(CallbackProgram(fault));
        EXPECT_FALSE(Start());
        EXPECT_EQ(errors, std::vector<std::string>({error}));
        EXPECT_EQ(notices, std::vector<std::string>({"VMの初期化に失敗しました"_sj}));
    }
    // The same fixture must still start a correct program after three refused ones.
    Write(CallbackProgram(Fault::None));
    EXPECT_TRUE(Start());
    // Only the three callbacks are listed, in the order of the check; main is not among them.
    ASSERT_EQ(vm->GetFunctionIds().size(), 3u);
    EXPECT_EQ(vm->GetFunctionIds()[2]->name, "message::detail::GetReadMessageTextColor");
}

TEST_F(MachineTest, ArgumentTypesAndDefaultsByFunctionName)
{
    // Draw mixes arguments with and without defaults and has a reference at index 1. Twice exists
    // with two argument lists, so its name alone does not pick one function.
    Assemble(
        u8R"qasm(
.function void Draw(int x = 5, ref float y, string s = "hi", bool b = true, float f)
    Return
.end
.function void Twice(int a)
    Return
.end
.function void Twice(string a)
    Return
.end
.function void main()
    Return
.end
)qasm");
    ASSERT_TRUE(Start());
    std::vector<int> types;
    EXPECT_TRUE(ryn3vm::GetFunctionArgumentTypes("Draw", types));
    // One type for each argument: int 10, ref float 19, string 12, bool 47, float 11. The
    // reference is one entry here, so the string after it has index 2 in the calls below.
    EXPECT_EQ(types, std::vector<int>({10, 19, 12, 47, 11}));
    std::vector<int> none;
    // A name shared by two functions is refused just as an unknown one is.
    EXPECT_FALSE(ryn3vm::GetFunctionArgumentTypes("Twice", none));
    EXPECT_FALSE(ryn3vm::GetFunctionArgumentTypes("Nobody", none));

    std::int32_t x = 0;
    EXPECT_TRUE(ryn3vm::GetArgumentDefaultInt("Draw", 0, x));
    EXPECT_EQ(x, 5);
    std::string s;
    EXPECT_TRUE(ryn3vm::GetArgumentDefaultString("Draw", 2, s));
    EXPECT_EQ(s, "hi");
    bool b = false;
    EXPECT_TRUE(ryn3vm::GetArgumentDefaultBool("Draw", 3, b));
    EXPECT_TRUE(b);
    // A value other than zero shows that the failing calls below leave their output untouched.
    float f = 7.0f;
    // Another type, no default, past the last argument.
    EXPECT_FALSE(ryn3vm::GetArgumentDefaultFloat("Draw", 0, f));
    // Argument 4 is a float, the right type, but was declared without a default.
    EXPECT_FALSE(ryn3vm::GetArgumentDefaultFloat("Draw", 4, f));
    // Draw has five arguments, so 5 is the first index past them.
    EXPECT_FALSE(ryn3vm::GetArgumentDefaultFloat("Draw", 5, f));
    EXPECT_EQ(f, 7.0f);
}

}  // namespace
}  // namespace vmtest
