/*
 * Decodes WeChat's JSON answers into response records and encodes draft requests. Each decode
 * function hands decode a body and a fill lambda. parse turns the body into an object or null, and
 * Members reads named members into the record's fields, keeping the first type error. decode then
 * returns that error instead of the record. Decoder exceptions become errors through decoderError,
 * and draftAddRequest with marshalNoEscape produces the request body.
 */
#include "wechat/wire.h"

#include <sstream>

namespace quillo::wechat {

namespace {

using nlohmann::json;

// The decoder's own message without its "[json.exception...]" tag and
// without the "last read" excerpt, which quotes the answer and could carry
// part of a freshly issued access token.
base::Error decoderError(const json::exception& e) {
  std::string text = e.what();
  if (!text.empty() && text[0] == '[') {
    if (size_t close = text.find("] "); close != std::string::npos) text.erase(0, close + 2);
  }
  if (size_t cut = text.find("; last read:"); cut != std::string::npos) text.erase(cut);
  return base::newError("invalid json: " + text);
}

const char* typeName(const json& v) {
  switch (v.type()) {
    case json::value_t::object:
      return "object";
    case json::value_t::array:
      return "array";
    case json::value_t::string:
      return "string";
    case json::value_t::boolean:
      return "boolean";
    case json::value_t::number_float:
      return "non-integer number";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "number";
    default:
      // Every other type, null among them, is named "null".
      return "null";
  }
}

// Reads the members of one answer object; a JSON null, like a missing
// member, leaves the field as it is.
class Members {
 public:
  explicit Members(const json& object) : object_(object) {}

  void text(const char* key, std::string& out) {
    const json* v = member(key);
    if (v == nullptr) return;
    // A string is copied. Any other type records an error and leaves out unchanged.
    if (!v->is_string()) return fail(key, "a string", *v);
    out = v->get<std::string>();
  }

  void integer(const char* key, int64_t& out) {
    const json* v = member(key);
    if (v == nullptr) return;
    // nlohmann reports unsigned values as integers too, so signed ones are picked out first. A
    // positive literal such as 7200 parses as unsigned and takes the next branch.
    // 18446744073709551615 is out of range, and 1.5 fails as a non-integer number.
    if (v->is_number_integer() && !v->is_number_unsigned()) {
      out = v->get<int64_t>();
    } else if (v->is_number_unsigned() && v->get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX)) {
      out = static_cast<int64_t>(v->get<uint64_t>());
    } else if (v->is_number_unsigned()) {
      error_ = base::errorf("member \"%s\" is out of range", key);
    } else {
      fail(key, "an integer", *v);
    }
  }

  std::expected<void, base::Error> result() const {
    if (error_) return std::unexpected(error_);
    return {};
  }

 private:
  const json* member(const char* key) const {
    // Once an error is recorded, every later read is skipped, so the first error is the one
    // reported.
    if (error_) return nullptr;
    auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return nullptr;
    return &*it;
  }

  void fail(const char* key, const char* want, const json& got) {
    error_ = base::errorf("member \"%s\" must be %s, not %s", key, want, typeName(got));
  }

  // This is a reference: a Members must not outlive the json it reads, which in decode is a local.
  const json& object_;
  base::Error error_;
};

// Parses the body: the whole of it, or only its first value.
std::expected<json, base::Error> parse(std::string_view body, bool firstValueOnly) {
  try {
    json value;
    if (firstValueOnly) {
      // The stream reads one JSON value and leaves whatever follows unread; json::parse below
      // refuses trailing content.
      std::istringstream in{std::string(body)};
      in >> value;
    } else {
      value = json::parse(body);
    }
    // A body of "null" passes and decodes to a record with default fields; an array, string or
    // number is refused.
    if (!value.is_object() && !value.is_null()) {
      return std::unexpected(
          base::errorf("invalid json: expected an object, not %s", typeName(value)));
    }
    return value;
  } catch (const json::exception& e) {
    return std::unexpected(decoderError(e));
  }
}

template <class Record, class Fill>
std::expected<Record, base::Error> decode(std::string_view body, bool firstValueOnly, Fill fill) {
  auto value = parse(body, firstValueOnly);
  if (!value) return std::unexpected(value.error());
  Record record;
  if (value->is_null()) return record;
  Members members(*value);
  // Any member error discards the filled record and returns that error.
  fill(members, record);
  if (auto ok = members.result(); !ok) return std::unexpected(ok.error());
  return record;
}

// The error members every answer may carry.
template <class Record>
void errorMembers(Members& m, Record& r) {
  m.integer("errcode", r.ErrCode);
  m.text("errmsg", r.ErrMsg);
}

}  // namespace

std::expected<tokenResponse, base::Error> decodeTokenResponse(std::string_view body) {
  // Only the token answer is read with firstValueOnly, so text after its first JSON value is
  // ignored.
  return decode<tokenResponse>(body, true, [](Members& m, tokenResponse& r) {
    m.text("access_token", r.AccessToken);
    m.integer("expires_in", r.ExpiresIn);
    errorMembers(m, r);
  });
}

std::expected<uploadImgResponse, base::Error> decodeUploadImgResponse(std::string_view body) {
  return decode<uploadImgResponse>(body, false, [](Members& m, uploadImgResponse& r) {
    m.text("url", r.URL);
    errorMembers(m, r);
  });
}

std::expected<addMaterialResponse, base::Error> decodeAddMaterialResponse(std::string_view body) {
  return decode<addMaterialResponse>(body, false, [](Members& m, addMaterialResponse& r) {
    m.text("media_id", r.MediaID);
    m.text("url", r.URL);
    errorMembers(m, r);
  });
}

std::expected<draftAddResponse, base::Error> decodeDraftAddResponse(std::string_view body) {
  return decode<draftAddResponse>(body, false, [](Members& m, draftAddResponse& r) {
    m.text("media_id", r.MediaID);
    errorMembers(m, r);
  });
}

std::expected<errorResponse, base::Error> decodeErrorResponse(std::string_view body) {
  return decode<errorResponse>(body, false, [](Members& m, errorResponse& r) {
    errorMembers(m, r);
  });
}

nlohmann::ordered_json draftAddRequest(const std::vector<DraftArticle>& articles) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const DraftArticle& a : articles) {
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["title"] = a.Title;
    if (!a.Author.empty()) o["author"] = a.Author;
    if (!a.Digest.empty()) o["digest"] = a.Digest;
    o["content"] = a.Content;
    if (!a.ThumbMediaID.empty()) o["thumb_media_id"] = a.ThumbMediaID;
    // title, content and show_cover_pic are always written, and the other members are left out
    // when empty. ordered_json keeps them in this order.
    o["show_cover_pic"] = a.ShowCoverPic;
    if (!a.ContentSourceURL.empty()) o["content_source_url"] = a.ContentSourceURL;
    list.push_back(std::move(o));
  }
  nlohmann::ordered_json request = nlohmann::ordered_json::object();
  request["articles"] = std::move(list);
  return request;
}

std::expected<std::string, base::Error> marshalNoEscape(const nlohmann::ordered_json& value) {
  try {
    // nlohmann never escapes <, > or &; invalid UTF-8 becomes U+FFFD rather
    // than failing, as the article may hold any bytes its source held.
    std::string out = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out += '\n';
    return out;
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(base::newError(std::string("encode json: ") + e.what()));
  }
}

}  // namespace quillo::wechat
