// The four ways publishing to WeChat fails, as typed error records that
// callers find through any wrapping (base::Error::find), and the hints shown
// for well-known WeChat error codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace quillo::wechat {

// Credentials are missing or the request is refused before anything is sent.
// Text: "wechat auth error: <reason>". Wraps nothing.
class AuthError : public base::ErrorObject {
 public:
  explicit AuthError(std::string reason);
  const std::string& Reason() const { return reason_; }

 private:
  std::string reason_;
};

// The HTTP exchange failed: the request could not be built or sent, or no
// answer arrived. Text: "network error during <op>: <err>".
class NetworkError : public base::ErrorObject {
 public:
  NetworkError(std::string op, base::Error err);
  const std::string& Op() const { return op_; }
  const base::Error& Err() const { return cause(); }

 private:
  std::string op_;
};

// A local file cannot be opened. Text: "file error: <path>: <err>".
class FileError : public base::ErrorObject {
 public:
  FileError(std::string path, base::Error err);
  const std::string& Path() const { return path_; }
  const base::Error& Err() const { return cause(); }

 private:
  std::string path_;
};

// WeChat answered with an error, or its answer cannot be used, or a local
// step of building the request failed (then Err is set).
//   with Err:    "wechat api error during <op>: <err>"
//   without Err: "wechat api error during <op>: errcode=<code> errmsg=<msg>"
//                followed by "; hint: <hint>" when the code has a hint.
class APIError : public base::ErrorObject {
 public:
  // An answer of WeChat that reports a failure.
  APIError(std::string op, int64_t errCode, std::string errMsg);
  // A local failure (decoding, encoding, building the body).
  APIError(std::string op, base::Error err);

  const std::string& Op() const { return op_; }
  int64_t ErrCode() const { return errCode_; }
  const std::string& ErrMsg() const { return errMsg_; }
  // Absent (empty) for failures that WeChat reported itself.
  const base::Error& Err() const { return cause(); }

  // The hint for ErrCode, empty when there is none.
  std::string Hint() const;

 private:
  std::string op_;
  int64_t errCode_ = 0;
  std::string errMsg_;
};

// The article cannot be published as it is: every problem the check before
// sending found (publish_check.h). Nothing was sent.
// Text: "article not publishable: <first problem>" and "(and <n> more)".
struct CheckProblem {
  std::string field;
  std::string source;
  std::string message;
};
class CheckError : public base::ErrorObject {
 public:
  explicit CheckError(std::vector<CheckProblem> problems);
  const std::vector<CheckProblem>& Problems() const { return problems_; }

 private:
  std::vector<CheckProblem> problems_;
};

// The hint for a WeChat error code; empty for codes without one.
std::string draftErrorHint(int64_t code);

}  // namespace quillo::wechat
