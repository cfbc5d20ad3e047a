/*
 * Passes size requests to one installed query, held in an atomic pointer that is loaded once per
 * request.
 */
#include "parts/core/flat_parts_size.h"

#include <atomic>

namespace partsengine {

namespace {
std::atomic<FlatPartsSizeQuery> g_query{nullptr};
}

void SetFlatPartsSizeQuery(FlatPartsSizeQuery query)
{
    g_query.store(query);
}

void GetFlatPartsSize(const std::string& name, int32_t& width, int32_t& height)
{
    if (FlatPartsSizeQuery query = g_query.load()) {
        query(name, width, height);
    }
}

}  // namespace partsengine
