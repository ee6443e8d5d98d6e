// The Markdown blocks of a notebook's text, handed to the pipeline so that it need not parse the
// text again. The fenced blocks the reader wrote make most of a notebook; their blocks follow from
// their shape. Only the text between them (Markdown cells, rich outputs) goes through the parser.

#include <algorithm>

#include "base/core_limits.h"
#include "codecs/byte_scan.h"
#include "formats/ipynb/extract.h"
#include "codecs/unicode.h"
#include "text/blocks/markdown/block_parser.h"
#include "text/text_ops.h"

namespace brevora::ipynb::extract {

namespace {

constexpr std::string_view FENCE = "```";

// Whether the parser reads the fence at [begin, end) of `text` as one code block from its first
// line to its last: it stands between blank lines (or an end of the text), starts and ends with
// its backticks, and no line after the first may open or close a fence (holds three backticks).
bool plain_fence(std::string_view text, size_t begin, size_t end) {
    if (begin > end || end > text.size()) return false;
    if (begin != 0 && (begin < 2 || text[begin - 1] != '\n' || text[begin - 2] != '\n')) return false;
    if (end != text.size() && text[end] != '\n') return false;
    const std::string_view fence = text.substr(begin, end - begin);
    const size_t first_end = fence.find('\n');
    if (first_end == std::string_view::npos || !fence.starts_with(FENCE) || !fence.ends_with("\n```")) return false;
    return fence.substr(first_end, fence.size() - FENCE.size() - first_end).find(FENCE) == std::string_view::npos;
}

// The code block of a fence's text, cut to size as the parser cuts a code block. Both ends are
// backticks already: the parser's trim of the whole block removes nothing.
void add_code_block(std::string&& text, uint64_t& next, std::vector<text::markdown::MdBlock>& blocks) {
    if (text.size() <= limits::STRUCTURAL_PIECE_MAX_SIZE || unicode::char_count(text) <= limits::STRUCTURAL_PIECE_MAX_SIZE) {
        blocks.push_back(text::markdown::MdBlock{std::move(text), next++, text::markdown::MdBlockKind::CodeBlock});
        return;
    }
    for (std::string& piece : text::split_block_on_lines(text, limits::STRUCTURAL_PIECE_MAX_SIZE, 0))
        blocks.push_back(text::markdown::MdBlock{std::move(piece), next++, text::markdown::MdBlockKind::CodeBlock});
}

// Whether a line of the fence may end in white space: a line feed after a byte that is white
// space or not ASCII (a blank line, whose line feed follows another, has nothing to lose). The
// last line ends with backticks. Sixteen bytes at a time where the kernels are vectors: code is mostly
// lines that end in a printable character, and then the fence is the block as it stands.
bool may_end_lines_in_white_space(std::string_view fence) { return line_feed_after_blank(fence); }

// The code block of a plain fence as the parser makes it: every line without trailing white space,
// joined, then cut to size as the parser cuts a code block.
void add_fence(std::string_view fence, uint64_t& next, std::vector<text::markdown::MdBlock>& blocks) {
    if (!may_end_lines_in_white_space(fence)) {
        add_code_block(std::string(fence), next, blocks);
        return;
    }
    std::string text;
    text.reserve(fence.size());
    size_t copied = 0;  // fence bytes before this are in `text` (or dropped as trailing white space)
    size_t pos = 0;
    for (;;) {
        const size_t nl = fence.find('\n', pos);
        const size_t end = nl == std::string_view::npos ? fence.size() : nl;
        // Most lines end in a printable ASCII character, which no trim removes.
        const auto last = static_cast<unsigned char>(end > pos ? fence[end - 1] : ' ');
        const size_t kept =
            last > 0x20 && last < 0x80 ? end : pos + unicode::trim_end(fence.substr(pos, end - pos)).size();
        if (kept != end) {
            text.append(fence.substr(copied, kept - copied));
            copied = end;
        }
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    text.append(fence.substr(copied));
    add_code_block(std::move(text), next, blocks);
}

// Parses the text between two fences (or an end of the whole text). Blank lines end every block,
// so it parses alone to the blocks it has within the whole text unless a comment or a fence opened
// in it reads on. A comment does not when a "-->" follows the last "<!--" in the text (the parser
// reads on from each opener to the first "-->" after it); otherwise false. A fence does not when a
// last paragraph "-->" put behind the text comes out as it went in (an open fence would swallow
// it); otherwise false.
bool add_parsed(std::string_view run, uint64_t& next, std::vector<text::markdown::MdBlock>& blocks,
                text::markdown::BlockParser& parser) {
    // Runs between two code cells are line feeds only; the others mostly start with one or two.
    size_t lead = 0;
    while (lead < run.size() && run[lead] == '\n') ++lead;
    if (lead == run.size() || (!unicode::kept_by_trim(run[lead]) && unicode::is_blank(run.substr(lead))))
        return true;
    // Searched forwards: most runs hold no opener, and a forward search skips to candidates fast.
    if (size_t opener = run.find("<!--"); opener != std::string_view::npos) {
        for (size_t later; (later = run.find("<!--", opener + 1)) != std::string_view::npos;) opener = later;
        if (run.find("-->", opener + 4) == std::string_view::npos) return false;
    }
    const size_t before = blocks.size();
    if (run.find(FENCE) == std::string_view::npos) {
        parser.parse_into(run, next, blocks);
    } else {
        std::string probe;
        probe.reserve(run.size() + 5);
        probe.append(run).append("\n\n-->");
        parser.parse_into(probe, next, blocks);
        if (blocks.size() == before || blocks.back().kind != text::markdown::MdBlockKind::Paragraph ||
            blocks.back().text != "-->")
            return false;  // the caller drops every block
        blocks.pop_back();
    }
    next += blocks.size() - before;
    return true;
}

}  // namespace

std::optional<std::vector<text::markdown::MdBlock>> known_blocks(const IpynbDoc& doc) {
    const std::string_view text = doc.markdown;
    std::vector<text::markdown::MdBlock> blocks;
    // A block per fence, and mostly a block or two between fences or per Markdown cell (a
    // heading, a paragraph): too little room moves every block made so far once more. Each cell
    // and fence comes from an object of over 20 bytes, which bounds the guess by the notebook.
    const size_t fences = doc.fences.size();
    blocks.reserve(std::max<size_t>(2 * fences, fences + 2 * doc.markdown_cell_count) + 8);
    text::markdown::BlockParser parser;  // one for all the runs: a notebook has many short ones
    uint64_t next = 0;
    size_t done = 0;  // the blocks of the text before this are in `blocks`
    for (const auto& [begin, end] : doc.fences) {
        // A fence that is not plain is parsed with the text around it.
        if (begin < done || !plain_fence(text, begin, end)) continue;
        if (!add_parsed(text.substr(done, begin - done), next, blocks, parser)) return std::nullopt;
        add_fence(text.substr(begin, end - begin), next, blocks);
        done = end;
    }
    if (!add_parsed(text.substr(done), next, blocks, parser)) return std::nullopt;
    return blocks;
}

}  // namespace brevora::ipynb::extract
