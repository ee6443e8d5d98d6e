/*
 * Matches file names to formats by extension, ignoring ASCII case, and lists a format's extensions
 * for messages.
 */
#include "formats/format.h"

#include "base/ascii.h"
#include "base/file_io.h"

namespace brevora::formats {

// "/a/Report.TAR.GZ/." first yields ".", drops it, then yields "Report.TAR.GZ" and returns "gz".
std::string ext_of(std::string_view name) {
    // Last path component: "/" separates; trailing "/" and "." components are ignored.
    std::string_view rest = name;
    std::string_view comp;
    for (;;) {
        while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
        size_t slash = rest.rfind('/');
        comp = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
        if (comp != ".") break;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(0, slash);
    }
    if (comp.empty() || comp == "..") return {};
    size_t dot = comp.rfind('.');
    // A leading dot marks a hidden name, not an extension: ".profile" gives "".
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string ext(comp.substr(dot + 1));
    ascii_lower_in_place(ext);
    return ext;
}

bool Format::claims_path(std::string_view path) const {
    for (std::string_view e : extensions) {
        // The size test keeps the index from wrapping. Unlike `ext_of`, this accepts a bare
        // ".pdf".
        if (path.size() > e.size() && path[path.size() - e.size() - 1] == '.' && ends_with_ci(path, e)) return true;
    }
    return false;
}

std::string Format::dotted_list() const {
    std::string out;
    for (std::string_view e : extensions) {
        if (!out.empty()) out += ", ";
        out.append(".").append(e);
    }
    return out;
}

}  // namespace brevora::formats
