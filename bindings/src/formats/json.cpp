// Python functions of JSON, JSON Lines and NDJSON.
#include "formats/json/json.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::formats::json {

bool register_functions(Registrar& r) {
    return register_scheme(r, "json", &brevora::json::chunk, &brevora::json::to_markdown, &brevora::json::stream);
}

}  // namespace brevora::py::formats::json
