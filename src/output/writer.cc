/*
 * Turns each Success or Error call into one JSON envelope and sends it to a file descriptor or a
 * C++ stream. jsonWriter builds the Envelope, encodes it with encodeEnvelope (encodeJSON of
 * envelopeValue, plus a line feed), and passes the finished text to the subclass's write in one
 * call. The descriptor writer goes through writeAll, whose error names the descriptor. The stream
 * writer flushes and reports a failed stream state.
 */
#include "output/writer.h"

#include <ostream>

#include "base/descriptor.h"
#include "base/file.h"
#include "output/codes.h"
#include "output/json.h"

namespace quillo::output {

namespace {

// Only descriptors 1 and 2 get device names for error text; descriptor 7 reads "fd 7".
std::string fdName(int fd) {
  switch (fd) {
    case 1:
      return "/dev/stdout";
    case 2:
      return "/dev/stderr";
    default:
      return "fd " + std::to_string(fd);
  }
}

// The sink is the only difference between the two writers.
class jsonWriter : public OutputWriter {
 public:
  explicit jsonWriter(bool pretty) : pretty_(pretty) {}

  std::expected<void, base::Error> Success(const Value& data) override {
    return write(encodeEnvelope(Envelope{.OK = true, .Data = data, .Error = {}}, pretty_));
  }

  std::expected<void, base::Error> Error(const AppError& err) override {
    // An AppError that tests false is swapped for an INTERNAL_ERROR one, so a failure envelope
    // still carries an error object.
    AppError reported = err ? err : New(kInternalError, "unknown error");
    return write(
        encodeEnvelope(Envelope{.OK = false, .Data = nullptr, .Error = reported}, pretty_));
  }

 protected:
  virtual std::expected<void, base::Error> write(const std::string& text) = 0;

 private:
  bool pretty_;
};

class fdJSONWriter : public jsonWriter {
 public:
  fdJSONWriter(int fd, bool pretty) : jsonWriter(pretty), fd_(fd) {}

 protected:
  std::expected<void, base::Error> write(const std::string& text) override {
    return writeAll(fd_, text);
  }

 private:
  int fd_;
};

class streamJSONWriter : public jsonWriter {
 public:
  streamJSONWriter(std::ostream& out, bool pretty) : jsonWriter(pretty), out_(out) {}

 protected:
  std::expected<void, base::Error> write(const std::string& text) override {
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushing before testing the state makes a failure of the device show up in this call rather
    // than at a later write.
    out_.flush();
    if (!out_) return std::unexpected(base::newError("write envelope: stream failed"));
    return {};
  }

 private:
  std::ostream& out_;
};

}  // namespace

std::string encodeEnvelope(const Envelope& envelope, bool pretty) {
  std::string text = encodeJSON(envelopeValue(envelope), pretty);
  text += '\n';
  return text;
}

std::unique_ptr<OutputWriter> NewJSONWriter(int fd, bool pretty) {
  return std::make_unique<fdJSONWriter>(fd, pretty);
}

std::unique_ptr<OutputWriter> NewJSONWriter(std::ostream& out, bool pretty) {
  return std::make_unique<streamJSONWriter>(out, pretty);
}

std::expected<void, base::Error> writeAll(int fd, std::string_view data) {
  if (auto written = base::writeAll(fd, data); !written) {
    return std::unexpected(base::systemError("write " + fdName(fd), written.error()));
  }
  return {};
}

}  // namespace quillo::output
