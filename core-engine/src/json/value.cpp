#include "json/value.hpp"

#include "json/writer.hpp"

namespace korva::json {

Value::~Value() {
    // Move nested containers into a work list so that dropping a deep tree never recurses.
    auto* array = std::get_if<Array>(&data_);
    auto* object = std::get_if<Object>(&data_);
    if ((array == nullptr || array->empty()) && (object == nullptr || object->empty())) return;
    std::vector<Value> pending;
    auto drain = [&pending](Value& v) {
        if (auto* a = std::get_if<Array>(&v.data_)) {
            for (auto& child : *a) {
                if (child.is_array() || child.is_object()) pending.push_back(std::move(child));
            }
            a->clear();
        } else if (auto* o = std::get_if<Object>(&v.data_)) {
            for (auto& [key, child] : *o) {
                if (child.is_array() || child.is_object()) pending.push_back(std::move(child));
            }
            o->clear();
        }
    };
    drain(*this);
    while (!pending.empty()) {
        Value v = std::move(pending.back());
        pending.pop_back();
        drain(v);
    }
}

double Value::number_as_f64() const {
    if (is_u64()) return static_cast<double>(as_u64());
    if (is_i64()) return static_cast<double>(as_i64());
    return as_f64();
}

const Value* Value::find(std::string_view key) const {
    const auto* object = std::get_if<Object>(&data_);
    if (object == nullptr) return nullptr;
    auto it = object->find(key);
    return it == object->end() ? nullptr : &it->second;
}

void write_value(std::string& out, const Value& v) {
    std::visit(
        [&out](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                out += "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                out += x ? "true" : "false";
            } else if constexpr (std::is_same_v<T, std::uint64_t>) {
                write_u64(out, x);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                write_i64(out, x);
            } else if constexpr (std::is_same_v<T, double>) {
                write_f64(out, x);
            } else if constexpr (std::is_same_v<T, std::string>) {
                write_string(out, x);
            } else if constexpr (std::is_same_v<T, Array>) {
                out.push_back('[');
                bool first = true;
                for (const auto& e : x) {
                    if (!first) out.push_back(',');
                    first = false;
                    write_value(out, e);
                }
                out.push_back(']');
            } else {
                out.push_back('{');
                bool first = true;
                for (const auto& [key, e] : x) {
                    if (!first) out.push_back(',');
                    first = false;
                    write_string(out, key);
                    out.push_back(':');
                    write_value(out, e);
                }
                out.push_back('}');
            }
        },
        v.storage());
}

std::string to_json(const Value& v) {
    std::string out;
    write_value(out, v);
    return out;
}

std::string describe(const Value& v) {
    if (v.is_null()) return "null";
    if (v.is_bool()) return v.as_bool() ? "boolean `true`" : "boolean `false`";
    if (v.is_u64()) return "integer `" + std::to_string(v.as_u64()) + "`";
    if (v.is_i64()) return "integer `" + std::to_string(v.as_i64()) + "`";
    if (v.is_f64()) return "floating point `" + f64_text(v.as_f64()) + "`";
    if (v.is_string()) {
        std::string out = "string ";
        write_string(out, v.as_string());
        return out;
    }
    if (v.is_array()) return "sequence";
    return "map";
}

}  // namespace korva::json
