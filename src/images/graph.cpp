/*
 * Keeps the one process-wide IGraph in a function-local static, which creating replaces, getting
 * shares and releasing empties.
 */
#include "images/graph.h"

#include "images/graph_implement.h"

namespace graph {

namespace {

common::CInterfacePtr<IGraph>& Global()
{
    static common::CInterfacePtr<IGraph> graph;
    return graph;
}

}  // namespace

bool CreateGraph()
{
    Global().Reset(new CGraphImplement);
    return true;
}

common::CInterfacePtr<IGraph> GetGraph()
{
    return Global();
}

void ReleaseGraph()
{
    Global().Reset();
}

}  // namespace graph
