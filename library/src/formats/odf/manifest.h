// The package manifest (META-INF/manifest.xml) of an OpenDocument file: which entries are stored
// encrypted. Text documents, presentations and spreadsheets read it the same way.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace brevora::odf::manifest {

// The full paths of the file entries that hold encryption data, as written. Element and attribute
// names count by their local names, whatever their prefix. A manifest that is not well-formed
// XML, and mentions encryption data where it breaks off, counts content.xml as encrypted too: its
// text cannot be read anyway, and a refusal says why better than a parse error of ciphered bytes.
std::unordered_set<std::string> encrypted_entries(std::string_view manifest_xml);

// Whether the document's own text, content.xml, is encrypted: a password-protected document.
bool content_encrypted(const std::unordered_set<std::string>& encrypted);

}  // namespace brevora::odf::manifest
