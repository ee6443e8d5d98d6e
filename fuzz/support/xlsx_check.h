// What every spreadsheet fuzz target runs on a workbook: the row mode and the Markdown, checked
// for valid UTF-8 output.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "formats/xlsx/to_markdown.h"
#include "formats/xlsx/xlsx.h"
#include "platform/encoding.h"

namespace brevora::fuzz {

inline void check_workbook(std::string_view bytes, std::string_view ext) {
    for (bool headers : {true, false}) {
        auto r = xlsx::chunk_from_bytes(bytes, ext, "row", 2, 3, 1, headers, {}, !headers, 2000);
        if (r)
            for (const Chunk& c : *r)
                if (!encoding::is_valid_utf8(c.content)) {
                    std::fprintf(stderr, "xlsx fuzz: chunk is not valid UTF-8\n");
                    std::abort();
                }
    }
    auto md = xlsx::to_markdown::to_markdown(bytes, ext);
    if (md && !encoding::is_valid_utf8(*md)) {
        std::fprintf(stderr, "xlsx fuzz: Markdown is not valid UTF-8\n");
        std::abort();
    }
}

}  // namespace brevora::fuzz
