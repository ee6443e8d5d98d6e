// Helpers for the section and semantic mode tests: sized prose, and each dialect's chunks.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/chunk.h"
#include "formats/html/html.h"
#include "formats/md/md.h"
#include "formats/txt/txt.h"
#include "base/json.h"

namespace mode_fixtures {

// Lower-case prose of exactly `bytes` bytes: words of seven `fill` letters, no sentence marks, no
// list, heading or cue phrase. Two texts share a keyword exactly when they share a fill letter.
inline std::string prose(size_t bytes, char fill = 'w') {
    std::string s;
    while (s.size() < bytes) s += std::string(7, fill) + " ";
    s.resize(bytes);
    if (!s.empty()) s.back() = fill;
    return s;
}

enum class TextFormat { Txt, Md, Html };

inline const char* dialect_name(TextFormat f) { return f == TextFormat::Txt ? "txt" : f == TextFormat::Md ? "md" : "html"; }

// The dialect's chunks through its public mode dispatch.
inline brevora::ChunkList chunks(TextFormat f, std::string_view data, std::string_view mode) {
    brevora::Result<brevora::ChunkList> r = brevora::ChunkList{};
    switch (f) {
        case TextFormat::Txt: r = brevora::txt::FORMAT.bytes.chunk(data, "", brevora::modes::parse(mode, 3, 1, 3, 15)); break;
        case TextFormat::Md: r = brevora::md::FORMAT.bytes.chunk(data, "", brevora::modes::parse(mode, 3, 1, 3, 15)); break;
        case TextFormat::Html: r = brevora::html::chunk_from_bytes(data, brevora::modes::parse(mode, 3, 1, 3, 15)); break;
    }
    EXPECT_TRUE(r.ok()) << dialect_name(f) << " " << mode << ": " << (r.ok() ? "" : r.error().message);
    return r.ok() ? std::move(r).value() : brevora::ChunkList{};
}

inline std::vector<std::string> content_types(const brevora::ChunkList& cs) {
    std::vector<std::string> out;
    for (const auto& c : cs) out.push_back(c.content_type);
    return out;
}

inline std::vector<std::string> keys_of(const brevora::Json& object) {
    std::vector<std::string> out;
    for (const auto& item : object.items()) out.push_back(item.key());
    return out;
}

}  // namespace mode_fixtures
