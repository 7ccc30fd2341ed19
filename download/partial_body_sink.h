#pragma once
// A body sink that can make its body's worth out of a few ranges of it, with the
// help of an index its publisher placed beside the body: the sink holds most of
// what the body carries already, and the index tells it which ranges it lacks.
// Only the download's worker calls it, as it calls every sink.
//
// The worker fetches the index, asks for the plan, fetches the planned ranges
// in order and appends their bytes one after another, then asks whether they
// made the whole. When anything on the way fails, it calls Restart and fetches
// the whole body instead, which the sink then takes as any sink takes a body.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "download/body_sink.h"
#include "download/body_sources.h"
#include "http/byte_range.h"

class PartialBodySink : public BodySink {
public:
    // Where the index is, in order: a 404 moves on to the next address, any
    // other failure gives the ranges up.
    virtual std::vector<BodySource> IndexPlaces() const = 0;
    // The largest index the sink accepts.
    virtual uint64_t IndexSizeLimit() const = 0;

    // Takes the index and plans: the ranges of the body to fetch, ascending and
    // apart (none when it holds everything already); nothing when it cannot work
    // from ranges, and the body must come whole. May take a while (it reads what
    // the sink holds); gives up, with nothing, once stopped returns true.
    virtual std::optional<std::vector<ByteRange>> PlanRanges(
        const uint8_t* index, size_t size, const std::function<bool()>& stopped) = 0;

    // After the planned ranges' bytes: whether they made the whole content, every
    // part of it checked. False: the body must come whole.
    virtual bool FinishRanges() = 0;
};
