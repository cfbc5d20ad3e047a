// The delegate call as the fast path runs it: code of the loop in CTesselVM::RunFast
// (vm/fast_path.cpp), included where its call macros are defined, so it has no guard
// and no namespace of its own.
//
// Delegates whose arguments and result are plain words (HasWordShape) run here: the
// copy every entry gets of the arguments is the words themselves, and dropping a
// result releases nothing. An entry whose function has a plain frame (FastFrame, with
// one-word arguments only) is entered as CallFunc and CallMethod enter theirs. The
// next entry is read before anything changes; an entry the fast path cannot enter
// (no function, a frame that needs the general call, an object that is no struct,
// call stacks at their limit) leaves the instruction to the general loop, which then
// reports, enters or skips it.

// [D, arguments...] becomes [arguments..., D, default result]; a word's default is 0.
VEYRA_FAST_CASE(PrepareCallDelegate)
{
    int count = 0;
    int resultWords = 0;
    if (!HasWordShape(m_program.GetDelegate(Word(code + ip + 2)), count, resultWords)) {
        VEYRA_FAST_LEAVE();
    }
    VEYRA_FAST_NEED(count + 1);
    VEYRA_FAST_ROOM(resultWords);
    std::int32_t* const words = sp - count - 1;
    const std::int32_t number = words[0];
    CPage* const target = m_pageTable.GetPage(number);
    if (target == nullptr || target->GetKind() != pagekind::kDelegate) {
        VEYRA_FAST_LEAVE();
    }
    std::memmove(words, words + 1, static_cast<std::size_t>(count) * sizeof(std::int32_t));
    words[count] = number;
    static_cast<CDelegatePage*>(target)->PrepareCall();
    if (resultWords != 0) {
        *sp++ = 0;
    }
    VEYRA_FAST_NEXT(6);
}

// [arguments..., D, result]: the next entry is called with [arguments..., D] under its
// frame, and returns to the loop's jump back here; past the last entry the result
// alone stays and the run goes on at the end operand.
VEYRA_FAST_CASE(CallDelegate)
{
    int count = 0;
    int resultWords = 0;
    if (!HasWordShape(m_program.GetDelegate(Word(code + ip + 2)), count, resultWords)) {
        VEYRA_FAST_LEAVE();
    }
    VEYRA_FAST_NEED(count + 1 + resultWords);
    std::int32_t* const top = sp - resultWords;
    std::int32_t* const arguments = top - 1 - count;
    CPage* const target = m_pageTable.GetPage(top[-1]);
    if (target == nullptr || target->GetKind() != pagekind::kDelegate) {
        VEYRA_FAST_LEAVE();
    }
    CDelegatePage* const delegate = static_cast<CDelegatePage*>(target);
    const std::int32_t* const entry = delegate->PeekNextCall();
    if (entry == nullptr) {
        const auto end = static_cast<std::uint32_t>(Word(code + ip + 6));
        if (end >= codeSize) {
            VEYRA_FAST_LEAVE();
        }
        if (resultWords != 0) {
            arguments[0] = top[0];
        }
        sp = arguments + resultWords;
        ip = end;
        VEYRA_FAST_DISPATCH();
    }
    const std::int32_t objectNumber = entry[0];
    if (entry[1] <= 0) {
        VEYRA_FAST_LEAVE();
    }
    const auto function = static_cast<std::uint32_t>(entry[1]);
    VEYRA_FAST_FRAME(function);
    if (!frame->wordArguments || frame->argumentCount != static_cast<std::uint32_t>(count) ||
        !VEYRA_FAST_STACKS_HAVE_ROOM()) {
        VEYRA_FAST_LEAVE();
    }
    CPage* object = nullptr;
    if (objectNumber != -1) {
        object = m_pageTable.GetPage(objectNumber);
        if (object == nullptr || object->GetKind() != pagekind::kStruct || m_structPageStack.IsFull()) {
            VEYRA_FAST_LEAVE();
        }
    }
    const int n = m_pageTable.CreateFuncPageFrom(frame->function, frame->init.data(),
                                                 static_cast<int>(frame->init.size()));
    if (n < 0) {
        VEYRA_FAST_LEAVE();
    }
    auto* page = static_cast<CFuncPage*>(m_pageTable.GetPage(n));
    std::copy_n(arguments, count, page->GetSlots());
    delegate->SkipNextCall();
    sp = top;
    if (object == nullptr) {
        VEYRA_FAST_ENTER(callkind::kFunction, 10);
    }
    page->SetObjectPage(objectNumber);
    m_structPageStack.Push(objectNumber);
    m_currentStructPage = static_cast<CStructPage*>(object);
    object->SetRefCount(object->GetRefCount() + 1);
    structNumber = objectNumber;
    members = object->GetSlots();
    memberCount = static_cast<std::uint32_t>(object->GetSlotCount());
    VEYRA_FAST_ENTER(callkind::kMethod, 10);
}
