// The delegate call as the fast path runs it: code of the loop in CTesselVM::RunFast (vm/fast_path.cpp),
// included where its call macros are defined, so it has no guard and no namespace of its own.
//
// Delegates whose arguments and result are plain words (HasWordShape, learnt once per type by
// CFastCode::DelegateShape) run here: the copy every entry gets of the arguments is the words themselves,
// and dropping a result releases nothing. An entry whose function has a plain frame (FastFrame, with
// one-word arguments only) is entered as CallFunc and CallMethod enter theirs. The next entry is read
// before anything changes; an entry the fast path cannot enter (no function, a frame that needs the
// general call, an object that is no struct, call stacks at their limit) leaves the instruction to the
// general loop, which then reports, enters or skips it.

// The shape of delegate type `type` as `count` and `resultWords`; the last type's
// shape is kept in the loop's locals, as the calls of a loop are of one type.
#define VEYRA_FAST_DELEGATE_SHAPE(type)                                                \
    const std::int32_t shapeOf = (type);                                               \
    if (shapeOf != delegateCache.shapeType) {                                          \
        if (!m_fastCode.DelegateShape(m_program, shapeOf, delegateCache.argumentWords, \
                                      delegateCache.resultWords)) {                    \
            delegateCache.shapeType = kNoShape;                                        \
            VEYRA_FAST_LEAVE();                                                        \
        }                                                                              \
        delegateCache.shapeType = shapeOf;                                             \
    }                                                                                  \
    const int count = delegateCache.argumentWords;                                     \
    const int resultWords = delegateCache.resultWords;

// The delegate page numbered `number` as `delegate`: the page the last delegate step
// found, while that number still names it (no delegate page went since: deleting one
// moves the table's count), or the one the table finds; anything else leaves.
#define VEYRA_FAST_DELEGATE_PAGE(number)                                     \
    CDelegatePage* delegate = delegateCache.page;                            \
    if ((number) != delegateCache.pageNumber || delegate == nullptr ||       \
        m_pageTable.GetDelegateDeletions() != delegateCache.guard) {         \
        CPage* const target = m_pageTable.GetPage(number);                   \
        if (target == nullptr || target->GetKind() != pagekind::kDelegate) { \
            VEYRA_FAST_LEAVE();                                              \
        }                                                                    \
        delegate = static_cast<CDelegatePage*>(target);                      \
        delegateCache.page = delegate;                                       \
        delegateCache.pageNumber = (number);                                 \
        delegateCache.guard = m_pageTable.GetDelegateDeletions();            \
    }

// PrepareCallDelegate at `ip`: [D, arguments...] becomes [arguments..., D, default
// result], a word's default being 0. Declares `count`, `resultWords`, `delegate`, `top`
// (the result's place, just above D) and `first`, the call's first entry (null for none).
#define VEYRA_FAST_DELEGATE_PREPARE()                                                               \
    VEYRA_FAST_DELEGATE_SHAPE(Word(code + ip + 2));                                                 \
    VEYRA_FAST_NEED(count + 1);                                                                     \
    VEYRA_FAST_ROOM(resultWords);                                                                   \
    std::int32_t* const top = sp;                                                                   \
    std::int32_t* const words = top - count - 1;                                                    \
    const std::int32_t number = words[0];                                                           \
    VEYRA_FAST_DELEGATE_PAGE(number);                                                               \
    /* A word or two move by hand: a library call costs more. */                                    \
    switch (count) {                                                                                \
        case 2:                                                                                     \
            words[0] = words[1];                                                                    \
            words[1] = words[2];                                                                    \
            break;                                                                                  \
        case 1:                                                                                     \
            words[0] = words[1];                                                                    \
            break;                                                                                  \
        case 0:                                                                                     \
            break;                                                                                  \
        default:                                                                                    \
            std::memmove(words, words + 1, sizeof(std::int32_t) * static_cast<std::size_t>(count)); \
    }                                                                                               \
    words[count] = number;                                                                          \
    const std::int32_t* const first = delegate->StartCall();                                        \
    if (resultWords != 0) {                                                                         \
        *top = 0;                                                                                   \
        sp = top + 1;                                                                               \
    }

// CallDelegate at `ip`, its words checked: [arguments..., D, result] with `top` just
// above D. The next entry is called with [arguments..., D] under its frame and returns
// to the loop's jump back here; past the last entry the result alone stays and the
// run goes on at the end operand.
#define VEYRA_FAST_DELEGATE_STEP(next)                                                                  \
    const std::int32_t* const entry = (next);                                                           \
    if (entry == nullptr) {                                                                             \
        const auto end = static_cast<std::uint32_t>(Word(code + ip + 6));                               \
        if (end >= codeSize) {                                                                          \
            VEYRA_FAST_LEAVE();                                                                         \
        }                                                                                               \
        std::int32_t* const results = top - 1 - count;                                                  \
        if (resultWords != 0) {                                                                         \
            results[0] = top[0];                                                                        \
        }                                                                                               \
        sp = results + resultWords;                                                                     \
        ip = end;                                                                                       \
        VEYRA_FAST_DISPATCH();                                                                          \
    }                                                                                                   \
    const std::int32_t objectNumber = entry[0];                                                         \
    if (entry[1] <= 0) {                                                                                \
        VEYRA_FAST_LEAVE();                                                                             \
    }                                                                                                   \
    const auto function = static_cast<std::uint32_t>(entry[1]);                                         \
    VEYRA_FAST_FRAME(function);                                                                         \
    if (!frame->wordArguments || frame->argumentCount != static_cast<std::uint32_t>(count) ||           \
        !VEYRA_FAST_STACKS_HAVE_ROOM()) {                                                               \
        VEYRA_FAST_LEAVE();                                                                             \
    }                                                                                                   \
    std::int32_t* const arguments = top - 1 - count;                                                    \
    /* An entry of no object is a plain function call; the object of a method must */                   \
    /* be a struct, with room on the object stack. */                                                   \
    if (objectNumber == -1) {                                                                           \
        /* A leaf expression answers in the result's place, as its return would leave it. */            \
        if (frame->expression.IsSet() && resultWords == 1 && LeafPageWaits(*frame, unnumberedFrames)) { \
            std::int32_t answer = 0;                                                                    \
            if (frame->expression.Evaluate(arguments, m_fastGlobals, m_fastGlobalCount, answer)) {      \
                delegate->SkipNextCall();                                                               \
                *top = answer;                                                                          \
                sp = top + 1;                                                                           \
                VEYRA_FAST_NEXT(10);                                                                    \
            }                                                                                           \
        }                                                                                               \
        VEYRA_FAST_MAKE_PAGE_FROM(arguments, count);                                                    \
        delegate->SkipNextCall();                                                                       \
        sp = top;                                                                                       \
        VEYRA_FAST_ENTER(callkind::kFunction, 10);                                                      \
    }                                                                                                   \
    CPage* const object = m_pageTable.GetPage(objectNumber);                                            \
    if (object == nullptr || object->GetKind() != pagekind::kStruct || m_structPageStack.IsFull()) {    \
        VEYRA_FAST_LEAVE();                                                                             \
    }                                                                                                   \
    VEYRA_FAST_MAKE_PAGE_FROM(arguments, count);                                                        \
    delegate->SkipNextCall();                                                                           \
    sp = top;                                                                                           \
    VEYRA_FAST_ENTER_METHOD(objectNumber, object, 10);

VEYRA_FAST_CASE(PrepareCallDelegate)
{
    VEYRA_FAST_DELEGATE_PREPARE();
    static_cast<void>(top);
    static_cast<void>(first);
    VEYRA_FAST_NEXT(6);
}

VEYRA_FAST_CASE(CallDelegate)
{
    VEYRA_FAST_DELEGATE_SHAPE(Word(code + ip + 2));
    VEYRA_FAST_NEED(count + 1 + resultWords);
    std::int32_t* const top = sp - resultWords;
    VEYRA_FAST_DELEGATE_PAGE(top[-1]);
    VEYRA_FAST_DELEGATE_STEP(delegate->PeekNextCall());
}

// "PrepareCallDelegate, CallDelegate" of one type: the first entry is called, or the
// call ended, without checking the words again. Leaving after the preparation leaves
// the machine as the preparation alone would, at the CallDelegate.
VEYRA_FAST_CASE(PrepareCallDelegateCall)
{
    VEYRA_FAST_DELEGATE_PREPARE();
    ip += 6;
    VEYRA_FAST_DELEGATE_STEP(first);
}

// "Jump back to the CallDelegate" that ends a delegate loop, whose target the table
// checked: the next step at once. Back from an entry, that step mostly finds the call
// over: while the type, the words and the page are the ones the last step had (the
// type's shape, and the page under the same number with no delegate page gone since)
// and the cursor stands at the end, the call ends here as VEYRA_FAST_DELEGATE_STEP
// ends it, without its checks for an entry to enter. Anything else takes the step.
VEYRA_FAST_CASE(JumpCallDelegate)
{
    ip = static_cast<std::uint32_t>(Word(code + ip + 2));
    if (Word(code + ip + 2) == delegateCache.shapeType) {
        const int count = delegateCache.argumentWords;
        const int resultWords = delegateCache.resultWords;
        CDelegatePage* const delegate = delegateCache.page;
        const auto end = static_cast<std::uint32_t>(Word(code + ip + 6));
        if (sp - floor >= count + 1 + resultWords && sp[-resultWords - 1] == delegateCache.pageNumber &&
            delegate != nullptr && m_pageTable.GetDelegateDeletions() == delegateCache.guard &&
            delegate->GetCallCursor() >= delegate->GetCallEnd() && end < codeSize) {
            std::int32_t* const results = sp - resultWords - 1 - count;
            if (resultWords != 0) {
                results[0] = sp[-1];
            }
            sp = results + resultWords;
            ip = end;
            VEYRA_FAST_DISPATCH();
        }
    }
    goto fast_CallDelegate;
}

#undef VEYRA_FAST_DELEGATE_SHAPE
#undef VEYRA_FAST_DELEGATE_PAGE
#undef VEYRA_FAST_DELEGATE_PREPARE
#undef VEYRA_FAST_DELEGATE_STEP
