// Loading a document: the parser set up to read the caller's bytes in place, quietly, with the
// side state it is kept with, and the one mend it needs before it reads them.
#include "formats/pdf/syntax/parser_calls.h"

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>

#include "base/ascii.h"

namespace brevora::pdf {

using parser_calls::DeleteParser;
using parser_calls::Streams;

namespace {
bool mentions_encryption(std::string_view s) {
    std::string l(s);
    ascii_lower_in_place(l);
    return l.find("password") != std::string::npos || l.find("encrypt") != std::string::npos;
}

bool space_byte(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }

// Where a token ends: white space or a delimiter.
bool token_end_byte(char c) { return space_byte(c) || std::string_view("()<>[]{}/%").find(c) != std::string_view::npos; }

// The run of digits ending just before `end` (after blanks); empty when there is none.
std::string_view digits_before(std::string_view s, size_t& end) {
    while (end > 0 && space_byte(s[end - 1])) --end;
    size_t from = end;
    while (from > 0 && s[from - 1] >= '0' && s[from - 1] <= '9') --from;
    std::string_view d = s.substr(from, end - from);
    end = from;
    return d;
}

// The run of digits starting at `at` (after blanks); empty when there is none.
std::string_view digits_after(std::string_view s, size_t& at) {
    while (at < s.size() && space_byte(s[at])) ++at;
    size_t from = at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    return s.substr(from, at - from);
}

// The bytes with each stream /Length that names its own object ("4 0 obj << /Length 4 0 R >>")
// written as null: the parser resolves a stream's length while it reads that very object, and
// then takes the whole object for null. A stream without a usable length ends at its endstream.
// None when the file has no such length.
std::optional<std::string> without_own_lengths(std::string_view bytes) {
    constexpr std::string_view KEY = "/Length";
    // How far back from the key its object's "N G obj" is looked for.
    constexpr size_t HEADER_REACH = 4096;
    std::optional<std::string> out;
    for (size_t at = bytes.find(KEY); at != std::string_view::npos; at = bytes.find(KEY, at + KEY.size())) {
        size_t i = at + KEY.size();
        if (i >= bytes.size() || !token_end_byte(bytes[i])) continue;  // /Length1 of a font program
        size_t value = i;
        while (value < bytes.size() && space_byte(bytes[value])) ++value;
        std::string_view num = digits_after(bytes, i), gen = digits_after(bytes, i);
        while (i < bytes.size() && space_byte(bytes[i])) ++i;
        if (num.empty() || gen.empty() || i >= bytes.size() || bytes[i] != 'R') continue;
        size_t value_end = i + 1;
        if (value_end < bytes.size() && !token_end_byte(bytes[value_end])) continue;
        size_t from = at > HEADER_REACH ? at - HEADER_REACH : 0;
        size_t obj = bytes.substr(from, at - from).rfind("obj");
        if (obj == std::string_view::npos) continue;
        size_t end = from + obj;
        if (end + 3 < bytes.size() && !token_end_byte(bytes[end + 3])) continue;
        std::string_view own_gen = digits_before(bytes, end), own_num = digits_before(bytes, end);
        if (own_num.empty() || own_gen.empty() || (end > 0 && !token_end_byte(bytes[end - 1]))) continue;
        if (own_num.find_first_not_of('0') == std::string_view::npos) continue;
        auto trimmed = [](std::string_view d) { return d.substr(std::min(d.find_first_not_of('0'), d.size() - 1)); };
        if (trimmed(own_num) != trimmed(num) || trimmed(own_gen) != trimmed(gen)) continue;
        if (!out) out.emplace(bytes);
        // "N G R" is at least five bytes: "null" and blanks take its place.
        out->replace(value, value_end - value, "null" + std::string(value_end - value - 4, ' '));
    }
    return out;
}
}  // namespace

Loaded load(std::string_view bytes) {
    Loaded r;
    const uint64_t mark = runtime::failed_allocations();
    try {
        auto streams = std::make_shared<Streams>();
        if (auto mended = without_own_lengths(bytes)) {
            streams->mended = std::move(*mended);
            bytes = streams->mended;
        }
        streams->bytes = bytes;
        auto q = std::shared_ptr<QPDF>(new QPDF(), DeleteParser{streams});
        auto logger = QPDFLogger::create();
        logger->setOutputStreams(nullptr, nullptr);
        logger->setInfo(logger->discard());
        logger->setWarn(logger->discard());
        logger->setError(logger->discard());
        q->setLogger(logger);
        q->setSuppressWarnings(true);
        q->setAttemptRecovery(true);
        q->processMemoryFile("PDF", bytes.data(), bytes.size(), "");
        runtime::throw_if_exhausted_since(mark);  // a cross-reference table recovered with memory short
        r.parser = std::move(q);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const QPDFExc& e) {
        runtime::throw_if_exhausted_since(mark);
        r.error = e.getMessageDetail();
        r.needs_password = e.getErrorCode() == qpdf_e_password || mentions_encryption(r.error);
    } catch (const std::exception& e) {
        runtime::throw_if_exhausted_since(mark);
        r.error = e.what();
        r.needs_password = mentions_encryption(r.error);
    } catch (...) {
        runtime::throw_if_exhausted_since(mark);
        r.error = "unknown error";
    }
    return r;
}

}  // namespace brevora::pdf
