// The Word 97-2003 container: the compound file's streams, the File Information Block (FIB) and
// the piece table, and the text of a range of character positions (CPs) rebuilt from it.
// Failures are the core's errors made from their texts as Parse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "codecs/ole2/ole2.h"

namespace brevora::doc {

struct Fib;
struct CoreStreams;

// The compound file opened over borrowed document bytes.
class DocCfb {
public:
    static Result<DocCfb> open(std::string_view bytes);
    // The WordDocument stream, its FIB and the table stream the FIB names.
    Result<CoreStreams> core_streams();
    Result<std::string> word_document_stream();
    // "/1Table" when the FIB's table-stream flag is set, else "/0Table".
    Result<std::string> table_stream(bool use_1table);
    // The "/Data" stream, or nothing when there is none.
    Result<std::optional<std::string>> data_stream();

private:
    explicit DocCfb(ole2::CompoundFile cf) : cf_(std::move(cf)) {}
    ole2::CompoundFile cf_;
};

struct Fib {
    uint16_t w_ident = 0;
    bool which_table_stream = false;  // fWhichTblStm: "/1Table"
    int32_t ccp_text = 0;
    int32_t ccp_ftn = 0, ccp_hdd = 0, ccp_mcr = 0, ccp_atn = 0, ccp_edn = 0, ccp_txbx = 0, ccp_hdr_txbx = 0;
    uint32_t fc_stshf = 0, lcb_stshf = 0;
    uint32_t fc_plcf_bte_papx = 0, lcb_plcf_bte_papx = 0;
    uint32_t fc_clx = 0, lcb_clx = 0;
    uint32_t fc_plcf_bte_chpx = 0, lcb_plcf_bte_chpx = 0;  // (0, 0) when the FIB has no such pair
    uint32_t fc_dgg_info = 0, lcb_dgg_info = 0;            // (0, 0) when the FIB has no such pair
};

Result<Fib> parse_fib(std::string_view word_document);

struct CoreStreams {
    std::string word_document;
    Fib fib;
    std::string table;
};

// One piece-table entry clipped to a requested CP range.
struct Piece {
    uint64_t byte_offset = 0;  // in the WordDocument stream, of the clipped range's first character
    uint32_t cp_start = 0;
    uint32_t cp_end = 0;       // > cp_start
    bool compressed = false;   // one Windows-1252 byte per character, else UTF-16LE
    bool operator==(const Piece&) const = default;
    // Bytes the piece spans in the stream.
    uint64_t byte_length() const { return uint64_t{cp_end - cp_start} * (compressed ? 1 : 2); }
};

// The pieces overlapping [first_cp, end_cp), in piece-table order; end_cp below 0 counts as 0.
Result<std::vector<Piece>> parse_pieces_range(std::string_view table_stream, uint32_t fc_clx, uint32_t lcb_clx,
                                              uint32_t first_cp, int32_t end_cp);

struct ReconstructedText {
    std::string text;                        // UTF-8
    std::vector<uint32_t> paragraph_starts;  // the CP of each text unit's start
};

// What all stories rebuilt for one document may write together: the per-story cap alone would let
// one stream listed again and again in every story cost several times that cap.
struct TextBudget {
    size_t remaining;
};

// The kept characters of the pieces in order, with the start of each text unit (a stretch ending
// at a paragraph or cell mark). Stops before a piece once the story passed DOC_STORY_TEXT_MAX_BYTES
// or the budget is spent. Never fails. The text is written into `room`'s memory (what it holds is
// dropped): a buffer the caller no longer needs, whose pages are already mapped.
ReconstructedText reconstruct_from_pieces(std::string_view word_document, const std::vector<Piece>& pieces,
                                          TextBudget* budget = nullptr, std::string room = {});

}  // namespace brevora::doc
