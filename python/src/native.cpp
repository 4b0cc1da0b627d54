// schemehash._native: the scheme table of the library in front of Python.
//
// Every call that hashes copies the password out of its Python object first,
// releases the GIL while the library works and wipes its copy on every path;
// the library is safe to call from any number of threads at once, so calls
// from many Python threads run side by side. A refusal of the library
// becomes a Python exception (a ValueError, TypeError, MemoryError or
// OSError) whose text says why, as the programs word it.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/budget_words.hpp"
#include "schemehash/scheme/policy.hpp"
#include "schemehash/scheme/scheme.hpp"
#include "schemehash/support/bytes.hpp"
#include "schemehash/support/random.hpp"

namespace py = pybind11;

namespace schemehash::python {

namespace {

// The module's exception types, made when the module is first imported.
PyObject* unknown_scheme_type = nullptr;
PyObject* parameter_error_type = nullptr;
PyObject* password_error_type = nullptr;
PyObject* unreadable_value_type = nullptr;
PyObject* policy_error_type = nullptr;

[[noreturn]] void raise(PyObject* type, const std::string& text) {
  PyErr_SetString(type, text.c_str());
  throw py::error_already_set();
}

// Bytes that must not outlive the call: wiped when dropped, on every path.
class secret {
 public:
  secret() = default;
  explicit secret(std::size_t n) : bytes_(n) {}
  secret(const secret&) = delete;
  secret& operator=(const secret&) = delete;
  ~secret() { wipe(); }
  void wipe() {
    if (!bytes_.empty()) {
      mem_zero(bytes_.data(), static_cast<std::uint32_t>(bytes_.size()));
    }
  }
  std::uint8_t* data() { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  void append(const char* p, std::size_t n) {
    const std::size_t at = bytes_.size();
    if (bytes_.capacity() < at + n) {
      // Grow by hand so that no old buffer is freed unwiped.
      std::vector<std::uint8_t> bigger;
      bigger.reserve((at + n) * 2U);
      bigger.assign(bytes_.begin(), bytes_.end());
      wipe();
      bytes_.swap(bigger);
    }
    bytes_.insert(bytes_.end(), p, p + n);
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

// The bytes of a password object: a str as UTF-8, bytes or a bytearray as
// they are. Anything else is a TypeError.
void password_view(py::handle password, const char** p, std::size_t* n) {
  Py_ssize_t length = 0;
  if (PyUnicode_Check(password.ptr())) {
    const char* utf8 = PyUnicode_AsUTF8AndSize(password.ptr(), &length);
    if (utf8 == nullptr) {
      throw py::error_already_set();
    }
    *p = utf8;
  } else if (PyBytes_Check(password.ptr())) {
    *p = PyBytes_AS_STRING(password.ptr());
    length = PyBytes_GET_SIZE(password.ptr());
  } else if (PyByteArray_Check(password.ptr())) {
    *p = PyByteArray_AS_STRING(password.ptr());
    length = PyByteArray_GET_SIZE(password.ptr());
  } else {
    throw py::type_error(std::string("a password is str or bytes, not ") +
                         Py_TYPE(password.ptr())->tp_name);
  }
  if (static_cast<std::uint64_t>(length) > std::numeric_limits<std::uint32_t>::max()) {
    raise(password_error_type, "the password is longer than 4 GiB");
  }
  *n = static_cast<std::size_t>(length);
}

void copy_password(py::handle password, secret* out) {
  const char* p = nullptr;
  std::size_t n = 0;
  password_view(password, &p, &n);
  out->append(p, n);
}

// A stored value as text: str (ASCII) or bytes. A NUL inside it or any
// other character than ASCII makes it unreadable.
std::string stored_text(py::handle stored) {
  const char* p = nullptr;
  Py_ssize_t n = 0;
  if (PyUnicode_Check(stored.ptr())) {
    p = PyUnicode_AsUTF8AndSize(stored.ptr(), &n);
    if (p == nullptr) {
      throw py::error_already_set();
    }
  } else if (PyBytes_Check(stored.ptr())) {
    p = PyBytes_AS_STRING(stored.ptr());
    n = PyBytes_GET_SIZE(stored.ptr());
  } else {
    throw py::type_error(std::string("a stored value is str or bytes, not ") +
                         Py_TYPE(stored.ptr())->tp_name);
  }
  const std::string text(p, static_cast<std::size_t>(n));
  if (text.find('\0') != std::string::npos) {
    raise(unreadable_value_type, "unreadable value: it holds a NUL character");
  }
  return text;
}

scheme_id lookup(const std::string& name) {
  scheme_id id{};
  if (name.find('\0') != std::string::npos || scheme_lookup(name.c_str(), &id) != 0) {
    raise(unknown_scheme_type, "unknown scheme: " + name);
  }
  return id;
}

constexpr const char* form_names[] = {"plain", "ldap", "dovecot"};

scheme_form form_of(const std::string& name) {
  for (std::uint32_t f = 0; f < 3U; ++f) {
    if (name == form_names[f]) {
      return static_cast<scheme_form>(f);
    }
  }
  raise(parameter_error_type, "form takes plain, ldap or dovecot, not " + name);
}

const char* form_name(scheme_form form) {
  const auto f = static_cast<std::uint32_t>(form);
  return f < 3U ? form_names[f] : "plain";
}

// The keyword a parameter is given by.
const char* keyword_of(scheme_param param) {
  switch (param) {
    case scheme_param::rounds:
      return "rounds";
    case scheme_param::cost:
      return "cost";
    case scheme_param::memory:
      return "memory";
    case scheme_param::passes:
      return "passes";
    case scheme_param::lanes:
      return "lanes";
    case scheme_param::salt:
    case scheme_param::salt_text:
    case scheme_param::salt_length:
      return "salt";
    case scheme_param::user:
      return "user";
    default:
      break;
  }
  return "the parameters";
}

std::string count_words(const scheme_range& r) {
  return r.low == r.high ? std::to_string(r.low)
                         : std::to_string(r.low) + " to " + std::to_string(r.high);
}

// The words of a refusal of scheme_check or scheme_make, and the exception
// that carries them.
[[noreturn]] void raise_refusal(scheme_id id, const scheme_params& p, const scheme_error& e,
                                const std::string& where = "") {
  const std::string name = scheme_name(id);
  switch (e.status) {
    case scheme_status::no_name_in_form:
      raise(parameter_error_type, name + " has no name in the " + form_name(p.form) + " form");
    case scheme_status::read_only:
      raise(parameter_error_type, name + " values are read, never made: make " +
                                      (e.alphabet != nullptr ? e.alphabet : "other") +
                                      " values instead");
    case scheme_status::not_taken:
      raise(parameter_error_type, name + " takes no " + keyword_of(e.param));
    case scheme_status::out_of_range:
      if (e.param == scheme_param::user) {
        raise(parameter_error_type, "user takes a name of " + std::to_string(e.range.low) + " to " +
                                        std::to_string(e.range.high) + " bytes for " + name);
      }
      raise(parameter_error_type, std::string(keyword_of(e.param)) + " takes a number from " +
                                      std::to_string(e.range.low) + " to " +
                                      std::to_string(e.range.high) + " for " + name);
    case scheme_status::memory_per_lane: {
      const std::uint32_t lanes = p.lanes != 0U ? p.lanes : scheme_argon2_default_lanes;
      raise(parameter_error_type,
            "memory must be at least " + std::to_string(e.range.low / lanes) + " KiB per lane");
    }
    case scheme_status::over_work_budget: {
      char words[160];
      cli::over_budget_words(e.work_ms, e.work_budget_ms, words, sizeof words);
      raise(parameter_error_type,
            name + " with these parameters is over the work budget: its check would take " + words);
    }
    case scheme_status::bad_salt:
      if (e.param == scheme_param::salt_text) {
        raise(parameter_error_type, "salt does not suit " + name + ": it takes " +
                                        count_words(e.range) + " characters of " +
                                        (e.alphabet != nullptr ? e.alphabet : "its alphabet"));
      }
      raise(parameter_error_type,
            "salt does not suit " + name + ": it takes " + count_words(e.range) + " bytes");
    case scheme_status::password_has_nul:
      raise(password_error_type, where + "the password holds a NUL byte, which " + name +
                                     " (a crypt(3) scheme) cannot carry");
    case scheme_status::password_too_long:
      if (e.range.low != 0U) {
        raise(password_error_type, where + "the password is not ASCII and longer than " +
                                       std::to_string(e.range.high) + " bytes, the most that " +
                                       name + " prepares with SASLprep");
      }
      raise(password_error_type, where + "the password is longer than " +
                                     std::to_string(e.range.high) + " bytes, which " + name +
                                     " (a crypt(3) scheme) cannot carry");
    case scheme_status::password_empty:
      raise(password_error_type, where + "the password is empty, and the servers that read " +
                                     name + " values accept no empty password");
    case scheme_status::password_not_utf8:
      raise(password_error_type,
            where + "the password is not UTF-8, and " + name + " in this form hashes its UTF-16");
    case scheme_status::saslprep_unavailable:
      raise(password_error_type, where + "the password is not ASCII: " + name +
                                     " prepares it with SASLprep as PostgreSQL does, and this "
                                     "build of schemehash has no SASLprep (built without GNU "
                                     "libidn)");
    case scheme_status::needs_user:
      raise(parameter_error_type,
            name + " needs the name of the role it is for: give it with user=NAME");
    case scheme_status::random_failed:
      errno = e.error_number;
      PyErr_SetFromErrno(PyExc_OSError);
      throw py::error_already_set();
    case scheme_status::memory_failed:
      raise(PyExc_MemoryError,
            "cannot make a value of " + name + ": " + std::strerror(e.error_number));
    case scheme_status::output_too_small:
      raise(parameter_error_type, "the value of " + name + " with this salt is too long");
    default:
      break;
  }
  raise(parameter_error_type, "the parameters do not suit " + name);
}

// A count keyword: None is the scheme's default (0); any other value must be
// an int from 1 to 2^32 - 1, or the scheme's range is named.
std::uint32_t count_of(scheme_id id, scheme_form form, scheme_param param, py::handle value) {
  if (value.is_none()) {
    return 0;
  }
  if (!PyLong_Check(value.ptr()) || PyBool_Check(value.ptr())) {
    throw py::type_error(std::string(keyword_of(param)) + " is an int, not " +
                         Py_TYPE(value.ptr())->tp_name);
  }
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  if (overflow == 0 && v >= 1 && v <= static_cast<long long>(0xffffffffU)) {
    return static_cast<std::uint32_t>(v);
  }
  scheme_range r{};
  if (scheme_param_range(id, form, param, &r) != 0) {
    raise(parameter_error_type, std::string(scheme_name(id)) + " takes no " + keyword_of(param));
  }
  raise(parameter_error_type, std::string(keyword_of(param)) + " takes a number from " +
                                  std::to_string(r.low) + " to " + std::to_string(r.high) +
                                  " for " + scheme_name(id));
}

// A user name: a str without NUL characters, as UTF-8.
std::string user_text(py::handle user) {
  if (!PyUnicode_Check(user.ptr())) {
    throw py::type_error(std::string("user is a str, not ") + Py_TYPE(user.ptr())->tp_name);
  }
  std::string text = user.cast<std::string>();
  if (text.find('\0') != std::string::npos) {
    raise(parameter_error_type, "user holds a NUL character");
  }
  return text;
}

// What make() and make_batch() were given, held while the GIL is released.
struct make_args {
  scheme_id id{};
  scheme_params params{};
  std::vector<std::uint8_t> salt;
  std::string salt_text;
  bool salt_given = false;
  std::string user;
  bool user_given = false;
};

make_args make_args_of(const std::string& scheme, const std::string& form, py::handle rounds,
                       py::handle cost, py::handle memory, py::handle passes, py::handle lanes,
                       py::handle salt, py::handle user) {
  make_args a;
  a.id = lookup(scheme);
  a.params.form = form_of(form);
  const scheme_form f = a.params.form;
  a.params.rounds = count_of(a.id, f, scheme_param::rounds, rounds);
  a.params.cost = count_of(a.id, f, scheme_param::cost, cost);
  a.params.memory_kib = count_of(a.id, f, scheme_param::memory, memory);
  a.params.passes = count_of(a.id, f, scheme_param::passes, passes);
  a.params.lanes = count_of(a.id, f, scheme_param::lanes, lanes);
  if (!user.is_none()) {
    a.user = user_text(user);
    a.user_given = true;
  }
  const std::int32_t takes = scheme_takes(a.id, f);
  const auto flags = takes < 0 ? 0U : static_cast<std::uint32_t>(takes);
  if (!salt.is_none()) {
    a.salt_given = true;
    if ((flags & scheme_takes_salt_text) != 0U) {
      if (!PyUnicode_Check(salt.ptr())) {
        throw py::type_error(std::string(scheme_name(a.id)) +
                             " takes its salt as str (characters of ./0-9A-Za-z), not " +
                             Py_TYPE(salt.ptr())->tp_name);
      }
      a.salt_text = salt.cast<std::string>();
      if (a.salt_text.find('\0') != std::string::npos) {
        raise(parameter_error_type, "salt holds a NUL character");
      }
    } else if ((flags & scheme_takes_salt_bytes) != 0U) {
      if (!PyBytes_Check(salt.ptr()) && !PyByteArray_Check(salt.ptr())) {
        throw py::type_error(std::string(scheme_name(a.id)) + " takes its salt as bytes, not " +
                             Py_TYPE(salt.ptr())->tp_name);
      }
      const std::string bytes = salt.cast<std::string>();
      a.salt.assign(bytes.begin(), bytes.end());
      if (a.salt.empty()) {
        raise(parameter_error_type, "salt does not suit " + std::string(scheme_name(a.id)) +
                                        ": it takes at least 1 byte");
      }
    } else if (takes >= 0) {
      raise(parameter_error_type, std::string(scheme_name(a.id)) + " takes no salt");
    }
  }
  return a;
}

// The params with the salt and user pointers set to the args' own copies.
scheme_params params_of(const make_args& a) {
  scheme_params p = a.params;
  if (a.user_given) {
    p.user = a.user.c_str();
  }
  if (!a.salt_text.empty() || (a.salt_given && a.salt.empty())) {
    p.salt_text = a.salt_text.c_str();
  }
  if (!a.salt.empty()) {
    p.salt = a.salt.data();
    p.salt_length = static_cast<std::uint32_t>(a.salt.size());
  }
  return p;
}

std::uint32_t value_capacity(const make_args& a) {
  return scheme_value_capacity + 2U * static_cast<std::uint32_t>(a.salt.size());
}

py::str make(py::object password, const std::string& scheme, const std::string& form,
             py::object rounds, py::object cost, py::object memory, py::object passes,
             py::object lanes, py::object salt, py::object user) {
  const make_args a = make_args_of(scheme, form, rounds, cost, memory, passes, lanes, salt, user);
  const scheme_params p = params_of(a);
  scheme_error e{};
  if (scheme_check(a.id, &p, &e) != 0) {
    raise_refusal(a.id, p, e);
  }
  secret pw;
  copy_password(password, &pw);
  std::vector<char> out(value_capacity(a));
  std::int32_t n = 0;
  {
    py::gil_scoped_release unlocked;
    n = scheme_make(a.id, &p, pw.data(), static_cast<std::uint32_t>(pw.size()), out.data(),
                    static_cast<std::uint32_t>(out.size()), &e);
    pw.wipe();
  }
  if (n < 0) {
    raise_refusal(a.id, p, e);
  }
  return py::str(out.data(), static_cast<std::size_t>(n));
}

// A stored value's text, without a copy: str (its UTF-8) or bytes, both
// immutable, so the text stays as it is while the GIL is released. A NUL
// inside it makes it unreadable.
const char* stored_view(PyObject* stored) {
  const char* p = nullptr;
  Py_ssize_t n = 0;
  if (PyUnicode_Check(stored)) {
    p = PyUnicode_AsUTF8AndSize(stored, &n);
    if (p == nullptr) {
      throw py::error_already_set();
    }
  } else if (PyBytes_Check(stored)) {
    p = PyBytes_AS_STRING(stored);
    n = PyBytes_GET_SIZE(stored);
  } else {
    throw py::type_error(std::string("a stored value is str or bytes, not ") +
                         Py_TYPE(stored)->tp_name);
  }
  if (std::strlen(p) != static_cast<std::size_t>(n)) {
    raise(unreadable_value_type, "unreadable value: it holds a NUL character");
  }
  return p;
}

// The words of a refusal of scheme_verify_with.
[[noreturn]] void raise_verify_refusal(const char* stored, const scheme_error& e) {
  scheme_info info{};
  const bool readable = scheme_identify(stored, &info) == 0;
  const std::string name = readable ? scheme_name(info.id) : "";
  switch (e.status) {
    case scheme_status::over_work_budget: {
      char words[160];
      cli::over_budget_words(e.work_ms, e.work_budget_ms, words, sizeof words);
      raise(unreadable_value_type, std::string("unreadable value: its check would take ") + words);
    }
    case scheme_status::needs_user:
      raise(parameter_error_type,
            "a " + name + " value is checked for its role's name: give it with user=NAME");
    case scheme_status::saslprep_unavailable:
      raise(password_error_type, "the password is not ASCII: a " + name +
                                     " value of this form is checked with SASLprep as "
                                     "PostgreSQL applies it, and this build has none (built "
                                     "without GNU libidn)");
    case scheme_status::password_too_long:
      raise(password_error_type,
            "the password is not ASCII and longer than " + std::to_string(e.range.high) +
                " bytes, the most that SASLprep prepares for a " + name + " value");
    default:
      break;
  }
  if (readable) {
    // Read, within the budget, and not checked: Argon2's memory.
    raise(PyExc_MemoryError, "cannot check the value: its memory could not be had");
  }
  raise(unreadable_value_type, "unreadable value: it is of no scheme the library reads");
}

// Passwords up to this long are copied onto the stack, longer ones into a
// secret on the heap.
constexpr std::size_t stack_password = 1024;

bool verify_checked(PyObject* password, PyObject* stored, PyObject* user) {
  std::string name;
  const bool user_given = user != nullptr && user != Py_None;
  if (user_given) {
    name = user_text(user);
  }
  const char* text = stored_view(stored);
  const char* bytes = nullptr;
  std::size_t n = 0;
  password_view(password, &bytes, &n);
  std::uint8_t local[stack_password];
  secret heap;
  std::uint8_t* pw = local;
  if (n > sizeof local) {
    heap.append(bytes, n);
    pw = heap.data();
  } else {
    mem_copy(local, static_cast<std::uint32_t>(n), bytes);
  }
  scheme_error e{};
  scheme_verify_params params{};
  params.user = user_given ? name.c_str() : nullptr;
  params.error = &e;
  std::int32_t result = 0;
  Py_BEGIN_ALLOW_THREADS;
  result = scheme_verify_with(pw, static_cast<std::uint32_t>(n), text, &params);
  mem_zero(pw, static_cast<std::uint32_t>(n));
  Py_END_ALLOW_THREADS;
  if (result < 0) {
    raise_verify_refusal(text, e);
  }
  return result == 0;
}

// verify(password, stored, *, user=None), called without pybind11's
// dispatch: a check of a digest value takes less time than a general call.
PyObject* verify(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  try {
    PyObject* given[3] = {nullptr, nullptr, nullptr};
    constexpr const char* names[3] = {"password", "stored", "user"};
    if (nargs > 2) {
      throw py::type_error("verify() takes 2 positional arguments");
    }
    for (Py_ssize_t i = 0; i < nargs; ++i) {
      given[i] = args[i];
    }
    const Py_ssize_t keywords = kwnames != nullptr ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < keywords; ++k) {
      PyObject* key = PyTuple_GET_ITEM(kwnames, k);
      int slot = -1;
      for (int j = 0; j < 3; ++j) {
        if (PyUnicode_CompareWithASCIIString(key, names[j]) == 0) {
          slot = j;
        }
      }
      if (slot < 0) {
        throw py::type_error("verify() got an unexpected keyword argument '" +
                             py::reinterpret_borrow<py::str>(key).cast<std::string>() + "'");
      }
      if (given[slot] != nullptr) {
        throw py::type_error(std::string("verify() got multiple values for argument '") +
                             names[slot] + "'");
      }
      given[slot] = args[nargs + k];
    }
    if (given[0] == nullptr || given[1] == nullptr) {
      throw py::type_error("verify() needs the password and the stored value");
    }
    const bool matched = verify_checked(given[0], given[1], given[2]);
    PyObject* answer = matched ? Py_True : Py_False;
    Py_INCREF(answer);
    return answer;
  } catch (py::error_already_set& e) {
    e.restore();
  } catch (py::builtin_exception& e) {
    e.set_error();
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  }
  return nullptr;
}

PyMethodDef verify_method = {
    "verify", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(verify)),
    METH_FASTCALL | METH_KEYWORDS,
    "verify(password, stored, *, user=None)\n--\n\n"
    "Whether the password (str as UTF-8, or bytes) matches the stored value (str or bytes).\n\n"
    "A wrong password is False. A value the library cannot read, or one whose check would\n"
    "take longer than the work budget, raises UnreadableValue (a ValueError); a PG-MD5 value\n"
    "needs the user= it was made for. The GIL is released while it hashes."};

// The parameters a value carries, keyed by the programs' option names as a
// policy names them, "_" for "-" (rounds, cost, memory, passes, lanes,
// salt_bytes).
py::dict params_of(const scheme_info& info) {
  py::dict params;
  for (std::uint32_t k = 0; k < scheme_policy_param_count; ++k) {
    const auto param = static_cast<scheme_policy_param>(k);
    std::uint32_t value = 0;
    if (scheme_info_param(&info, param, &value) == 0) {
      std::string key = scheme_policy_param_name(param);
      for (char& c : key) {
        c = c == '-' ? '_' : c;
      }
      params[py::str(key)] = value;
    }
  }
  return params;
}

// What identify() returns.
struct info_record {
  std::string scheme;
  std::string form;
  py::dict params;
  std::uint64_t work_ms = 0;
  std::uint64_t memory_bytes = 0;
  bool needs_user = false;
};

info_record identify(py::handle stored) {
  const std::string text = stored_text(stored);
  scheme_info info{};
  if (scheme_identify(text.c_str(), &info) != 0) {
    raise(unreadable_value_type, "unreadable value: it is of no scheme the library reads");
  }
  info_record r;
  r.scheme = scheme_name(info.id);
  r.form = form_name(info.form);
  r.work_ms = info.work_ms;
  r.memory_bytes = info.memory_bytes;
  r.params = params_of(info);
  r.needs_user = (info.params & scheme_takes_user) != 0U;
  return r;
}

// The CPUs this process may run on.
std::uint32_t cpu_count() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) {
      return static_cast<std::uint32_t>(n);
    }
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n != 0U ? n : 1U;
}

// Runs `work(begin, end)` over [0, count) in pieces of `piece` on up to
// every CPU, the calling thread one of them.
template <class F>
void run_parallel(std::uint32_t count, std::uint32_t piece, F&& work) {
  const std::uint32_t pieces = (count + piece - 1U) / piece;
  const std::uint32_t workers = std::min(cpu_count(), pieces);
  std::atomic<std::uint32_t> next{0};
  auto loop = [&] {
    for (;;) {
      const std::uint32_t k = next.fetch_add(1, std::memory_order_relaxed);
      if (k >= pieces) {
        return;
      }
      const std::uint32_t begin = k * piece;
      work(begin, std::min(count, begin + piece));
    }
  };
  std::vector<std::thread> threads;
  for (std::uint32_t t = 1; t < workers; ++t) {
    threads.emplace_back(loop);
  }
  loop();
  for (std::thread& t : threads) {
    t.join();
  }
}

// Values of up to this much memory each are made side by side in a piece.
constexpr std::uint64_t batch_small_memory = 1U << 20;

py::list make_batch(py::iterable passwords, const std::string& scheme, const std::string& form,
                    py::object rounds, py::object cost, py::object memory, py::object passes,
                    py::object lanes, py::object salt, py::object user) {
  const make_args a = make_args_of(scheme, form, rounds, cost, memory, passes, lanes, salt, user);
  const scheme_params p = params_of(a);
  scheme_error e{};
  if (scheme_check(a.id, &p, &e) != 0) {
    raise_refusal(a.id, p, e);
  }
  // Every password into one buffer, wiped when the call ends: the lengths
  // first, so that the buffer is had once and no grown copy is left behind.
  const py::sequence items = py::reinterpret_steal<py::sequence>(
      PySequence_Fast(passwords.ptr(), "the passwords are an iterable of str or bytes"));
  if (!items) {
    throw py::error_already_set();
  }
  const Py_ssize_t given = PySequence_Fast_GET_SIZE(items.ptr());
  PyObject** item = PySequence_Fast_ITEMS(items.ptr());
  std::vector<const char*> views(static_cast<std::size_t>(given));
  std::vector<std::size_t> offsets(static_cast<std::size_t>(given));
  std::vector<std::uint32_t> lengths(static_cast<std::size_t>(given));
  std::size_t total = 0;
  for (Py_ssize_t i = 0; i < given; ++i) {
    std::size_t n = 0;
    password_view(item[i], &views[static_cast<std::size_t>(i)], &n);
    offsets[static_cast<std::size_t>(i)] = total;
    lengths[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(n);
    total += n;
  }
  secret all(total);
  for (Py_ssize_t i = 0; i < given; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (lengths[k] != 0U) {
      std::memcpy(all.data() + offsets[k], views[k], lengths[k]);
    }
  }
  if (offsets.size() > 0x7fffffffU) {
    raise(parameter_error_type, "too many passwords for one batch");
  }
  const auto count = static_cast<std::uint32_t>(offsets.size());
  py::list values(count);
  if (count == 0U) {
    return values;
  }
  std::vector<const std::uint8_t*> pointers(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    pointers[i] = all.data() + offsets[i];
  }

  // A digest scheme goes through scheme_make_batch, many passwords side by
  // side; its salts are drawn here, or the one given is every value's.
  const std::int32_t takes = scheme_takes(a.id, p.form);
  const bool salted = takes >= 0 && (static_cast<std::uint32_t>(takes) & scheme_takes_salt_length);
  const std::uint32_t salt_length =
      !salted ? 0U : (p.salt != nullptr ? p.salt_length : scheme_salt_default_length);
  char probe[1];
  const std::uint8_t none = 0;
  const std::uint8_t* one = &none;
  const std::int32_t digest_length =
      p.salt_text == nullptr ? scheme_make_batch(a.id, p.form, &one, lengths.data(), 0, &none,
                                                 salt_length, probe, scheme_value_capacity)
                             : -1;
  std::vector<std::uint32_t> made(count, 0);
  std::uint32_t stride = 0;
  std::vector<char> text;
  std::atomic<bool> failed{false};
  std::uint32_t failed_at = count;
  scheme_error failure{};
  std::atomic<std::uint32_t> first_failure{count};
  if (digest_length >= 0) {
    stride = static_cast<std::uint32_t>(digest_length);
    text.resize(static_cast<std::size_t>(count) * stride);
    std::vector<std::uint8_t> salts(static_cast<std::size_t>(count) * salt_length);
    {
      py::gil_scoped_release unlocked;
      // Each piece's salts are drawn (or the given one copied) by the
      // worker that digests it, so that the random source runs on every
      // core too.
      std::atomic<int> why{0};
      run_parallel(count, 256, [&](std::uint32_t begin, std::uint32_t end) {
        std::uint8_t* piece = salts.data() + static_cast<std::size_t>(begin) * salt_length;
        const std::uint32_t n = end - begin;
        if (salt_length != 0U && p.salt != nullptr) {
          for (std::uint32_t i = 0; i < n; ++i) {
            mem_copy(piece + static_cast<std::size_t>(i) * salt_length, salt_length, p.salt);
          }
        } else if (salt_length != 0U && random_fill(piece, n * salt_length) != 0) {
          why.store(errno != 0 ? errno : EIO);
          failed = true;
          return;
        }
        static_cast<void>(scheme_make_batch(
            a.id, p.form, pointers.data() + begin, lengths.data() + begin, n, piece, salt_length,
            text.data() + static_cast<std::size_t>(begin) * stride, stride));
      });
      if (failed) {
        failure.status = scheme_status::random_failed;
        failure.error_number = why.load();
      }
      all.wipe();
    }
    if (failed) {
      raise_refusal(a.id, p, failure);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      made[i] = stride;
    }
  } else {
    // Every other scheme on every core, a piece at a time through
    // scheme_make_many: side by side in SIMD lanes where the scheme can, as
    // many as scheme_make_lanes says. A scheme whose value takes much
    // memory is made one value a piece, so that the memory in use stays at
    // one value a core as with one call a value.
    stride = value_capacity(a);
    text.resize(static_cast<std::size_t>(count) * stride);
    std::vector<char*> outs(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      outs[i] = text.data() + static_cast<std::size_t>(i) * stride;
    }
    scheme_info planned{};
    const bool large =
        scheme_plan(a.id, &p, &planned, nullptr) != 0 || planned.memory_bytes > batch_small_memory;
    const std::uint32_t side = large ? 1U : scheme_make_lanes(a.id);
    std::vector<scheme_error> errors(count);
    {
      py::gil_scoped_release unlocked;
      run_parallel(count, side, [&](std::uint32_t begin, std::uint32_t end) {
        if (begin > first_failure.load(std::memory_order_relaxed)) {
          return;
        }
        scheme_workspace workspace;
        scheme_workspace_init(&workspace, side);
        scheme_params q = p;
        q.workspace = &workspace;
        const std::uint32_t n = end - begin;
        const std::uint32_t done =
            scheme_make_many(a.id, &q, pointers.data() + begin, lengths.data() + begin, n,
                             outs.data() + begin, stride, made.data() + begin, &errors[begin]);
        scheme_workspace_free(&workspace);
        if (done < n) {
          const std::uint32_t at = begin + done;
          if (done != 0U) {
            errors[at] = errors[begin];
          }
          std::uint32_t seen = first_failure.load();
          while (at < seen && !first_failure.compare_exchange_weak(seen, at)) {
          }
        }
      });
      all.wipe();
    }
    failed_at = first_failure.load();
    if (failed_at < count) {
      raise_refusal(a.id, p, errors[failed_at], "password " + std::to_string(failed_at) + ": ");
    }
  }
  // Every value is ASCII text, made as such without decoding (and decoded
  // should one not be).
  for (std::uint32_t i = 0; i < count; ++i) {
    const char* value = text.data() + static_cast<std::size_t>(i) * stride;
    unsigned bits = 0;
    for (std::uint32_t k = 0; k < made[i]; ++k) {
      bits |= static_cast<unsigned char>(value[k]);
    }
    PyObject* s = nullptr;
    if (bits < 0x80U) {
      s = PyUnicode_New(static_cast<Py_ssize_t>(made[i]), 127);
      if (s != nullptr) {
        std::memcpy(PyUnicode_DATA(s), value, made[i]);
      }
    } else {
      s = PyUnicode_FromStringAndSize(value, static_cast<Py_ssize_t>(made[i]));
    }
    if (s == nullptr) {
      throw py::error_already_set();
    }
    PyList_SET_ITEM(values.ptr(), i, s);
  }
  return values;
}

// A policy (policy.hpp) and the text it was read from.
struct policy_record {
  std::shared_ptr<scheme_policy> policy;
  std::string text;
};

policy_record policy_of_text(py::handle text) {
  if (!PyUnicode_Check(text.ptr()) && !PyBytes_Check(text.ptr())) {
    throw py::type_error(std::string("a policy is str or bytes, not ") +
                         Py_TYPE(text.ptr())->tp_name);
  }
  std::string bytes = text.cast<std::string>();
  if (bytes.size() > 0xffffffffU) {
    raise(policy_error_type, "the policy is longer than 4 GiB");
  }
  policy_record r{std::make_shared<scheme_policy>(), bytes};
  scheme_policy_error e{};
  if (scheme_policy_parse(bytes.data(), static_cast<std::uint32_t>(bytes.size()), r.policy.get(),
                          &e) != 0) {
    raise(policy_error_type, e.line != 0U ? "line " + std::to_string(e.line) + ": " + e.reason
                                          : std::string(e.reason));
  }
  return r;
}

policy_record policy_builtin() {
  policy_record r{std::make_shared<scheme_policy>(), scheme_policy_builtin_text()};
  static_cast<void>(scheme_policy_builtin(r.policy.get()));
  return r;
}

policy_record policy_from_file(py::object path) {
  py::object file = py::module_::import("io").attr("open")(path, "rb");
  py::object text = file.attr("read")();
  file.attr("close")();
  return policy_of_text(text);
}

constexpr const char* verdict_names[] = {"ok", "needs_update", "unreadable", "no_password"};

scheme_judgement judge(const policy_record& r, py::handle stored) {
  const std::string text = stored_text(stored);
  scheme_judgement j{};
  static_cast<void>(scheme_policy_judge_stored(text.c_str(), r.policy.get(), nullptr, &j));
  return j;
}

// The verdict of a stored value: (verdict, reason).
py::tuple policy_verdict(const policy_record& r, py::handle stored) {
  const scheme_judgement j = judge(r, stored);
  const auto v = static_cast<std::uint32_t>(j.verdict);
  return py::make_tuple(py::str(v < 4U ? verdict_names[v] : "unreadable"), py::str(j.reason));
}

bool policy_needs_update(const policy_record& r, py::handle stored) {
  const scheme_judgement j = judge(r, stored);
  if (j.verdict == scheme_verdict::unreadable || j.verdict == scheme_verdict::no_password) {
    const char* why = j.reason[0] != '\0'                        ? j.reason
                      : j.verdict == scheme_verdict::no_password ? "a locked or empty field"
                                                                 : "of no scheme the library reads";
    raise(unreadable_value_type, std::string("unreadable value: ") + why);
  }
  return j.verdict == scheme_verdict::needs_update;
}

py::str policy_hash(const policy_record& r, py::handle password, const std::string& form) {
  const scheme_form f = form_of(form);
  secret pw;
  copy_password(password, &pw);
  char out[scheme_value_capacity];
  scheme_error e{};
  std::int32_t n = 0;
  {
    py::gil_scoped_release unlocked;
    n = scheme_policy_make(r.policy.get(), f, pw.data(), static_cast<std::uint32_t>(pw.size()), out,
                           sizeof out, &e);
    pw.wipe();
  }
  if (n < 0) {
    scheme_params p = r.policy->default_params;
    p.form = f;
    raise_refusal(r.policy->default_id, p, e);
  }
  return py::str(out, static_cast<std::size_t>(n));
}

py::tuple policy_verify_and_update(const policy_record& r, py::handle password, py::handle stored,
                                   py::handle user) {
  std::string name;
  const bool user_given = !user.is_none();
  if (user_given) {
    name = user_text(user);
  }
  const char* text = stored_view(stored.ptr());
  secret pw;
  copy_password(password, &pw);
  char out[scheme_value_capacity];
  scheme_update update{};
  std::int32_t result = 0;
  {
    py::gil_scoped_release unlocked;
    result = scheme_verify_update_make(pw.data(), static_cast<std::uint32_t>(pw.size()), text,
                                       user_given ? name.c_str() : nullptr, r.policy.get(), &update,
                                       out, sizeof out);
    pw.wipe();
  }
  if (result < 0) {
    raise_verify_refusal(text, update.error);
  }
  if (result != 0) {
    return py::make_tuple(false, py::none());
  }
  if (update.length == 0U) {
    if (update.error.status != scheme_status::ok) {
      scheme_params p = r.policy->default_params;
      p.form = update.form;
      raise_refusal(r.policy->default_id, p, update.error);
    }
    return py::make_tuple(true, py::none());
  }
  return py::make_tuple(true, py::str(out, update.length));
}

// The names of the table, in its order, each with what it takes in each
// form (None where the form has no name for it).
py::list scheme_table() {
  py::list rows;
  for (std::uint32_t i = 0;; ++i) {
    const auto id = static_cast<scheme_id>(i);
    const char* name = scheme_name(id);
    if (name == nullptr) {
      break;
    }
    py::dict forms;
    for (std::uint32_t f = 0; f < 3U; ++f) {
      const std::int32_t takes = scheme_takes(id, static_cast<scheme_form>(f));
      if (takes < 0) {
        continue;
      }
      py::list keywords;
      const auto flags = static_cast<std::uint32_t>(takes);
      if ((flags & scheme_takes_rounds) != 0U) keywords.append("rounds");
      if ((flags & scheme_takes_cost) != 0U) keywords.append("cost");
      if ((flags & scheme_takes_argon2) != 0U) {
        keywords.append("memory");
        keywords.append("passes");
        keywords.append("lanes");
      }
      if ((flags & (scheme_takes_salt_bytes | scheme_takes_salt_text)) != 0U) {
        keywords.append("salt");
      }
      forms[form_names[f]] = keywords;
    }
    rows.append(py::make_tuple(name, forms));
  }
  return rows;
}

PyObject* new_error(py::module_& m, const char* name, PyObject* base, const char* doc) {
  const std::string qualified = std::string("schemehash.") + name;
  PyObject* type = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, base, nullptr);
  if (type == nullptr) {
    throw py::error_already_set();
  }
  m.add_object(name, py::handle(type));
  return type;
}

}  // namespace

}  // namespace schemehash::python

PYBIND11_MODULE(_native, m) {
  namespace sp = schemehash::python;
  m.doc() = "The scheme table of the schemehash library: make, verify and identify stored values.";

  sp::unknown_scheme_type =
      sp::new_error(m, "UnknownScheme", PyExc_ValueError, "The name names no scheme.");
  sp::parameter_error_type = sp::new_error(
      m, "ParameterError", PyExc_ValueError,
      "A parameter (form, rounds, cost, memory, passes, lanes, salt, user) does not suit the "
      "scheme.");
  sp::password_error_type = sp::new_error(
      m, "PasswordError", PyExc_ValueError,
      "The password is one the scheme cannot carry (a NUL byte or too long for crypt(3)).");
  sp::policy_error_type =
      sp::new_error(m, "PolicyError", PyExc_ValueError,
                    "The text is no policy: the line and the reason are in the message.");
  sp::unreadable_value_type =
      sp::new_error(m, "UnreadableValue", PyExc_ValueError,
                    "The stored value is of no scheme the library reads, or over the work budget.");

  py::class_<sp::info_record>(m, "Info", "What a stored value is, read without hashing.")
      .def_readonly("scheme", &sp::info_record::scheme, "The scheme's name, as make() takes it.")
      .def_readonly("form", &sp::info_record::form,
                    "The form whose tag the value stands under: plain, ldap or dovecot.")
      .def_readonly("params", &sp::info_record::params,
                    "The parameters the value carries, keyed by make()'s keywords (rounds, cost, "
                    "memory, passes, lanes, and salt_bytes: the salt's length, in bytes or, for a "
                    "salt text, its characters), as the programs and a policy name them.")
      .def_readonly("work_ms", &sp::info_record::work_ms,
                    "What its check takes on one core, in milliseconds, by the library's fixed "
                    "rates.")
      .def_readonly("memory_bytes", &sp::info_record::memory_bytes,
                    "The memory its check allocates, in bytes.")
      .def_readonly("needs_user", &sp::info_record::needs_user,
                    "Whether verify() needs the user= it was made for (PG-MD5).")
      .def("__repr__", [](const sp::info_record& r) {
        return "Info(scheme=" + py::repr(py::str(r.scheme)).cast<std::string>() +
               ", form=" + py::repr(py::str(r.form)).cast<std::string>() +
               ", params=" + py::repr(r.params).cast<std::string>() + ")";
      });

  m.def("make", &sp::make, py::arg("password"), py::arg("scheme") = "ARGON2ID", py::kw_only(),
        py::arg("form") = "plain", py::arg("rounds") = py::none(), py::arg("cost") = py::none(),
        py::arg("memory") = py::none(), py::arg("passes") = py::none(),
        py::arg("lanes") = py::none(), py::arg("salt") = py::none(), py::arg("user") = py::none(),
        "The stored value of a password (str as UTF-8, or bytes) in a scheme.\n\n"
        "scheme: a name as schemehash-make's -s takes it (SSHA, SHA512-CRYPT, ARGON2ID, ...), in\n"
        "any case, with or without braces. form: plain, ldap or dovecot. rounds, cost, memory\n"
        "(KiB), passes, lanes: the scheme's parameters (None: its default). salt: bytes, or str\n"
        "for a crypt salt (None: a fresh one). user: the role's name for PG-MD5.\n"
        "Raises UnknownScheme, ParameterError, PasswordError (ValueError), TypeError,\n"
        "MemoryError or OSError, with the reason. The GIL is released while it hashes.");
  PyObject* verify = PyCFunction_NewEx(&sp::verify_method, nullptr, m.attr("__name__").ptr());
  if (verify == nullptr) {
    throw py::error_already_set();
  }
  m.add_object("verify", py::reinterpret_steal<py::object>(verify));
  m.def("identify", &sp::identify, py::arg("stored"),
        "What a stored value (str or bytes) is, read without hashing: an Info with its\n"
        "scheme, form and params. Raises UnreadableValue (a ValueError) for a value the\n"
        "library cannot read.");
  m.def("make_batch", &sp::make_batch, py::arg("passwords"), py::arg("scheme"), py::kw_only(),
        py::arg("form") = "plain", py::arg("rounds") = py::none(), py::arg("cost") = py::none(),
        py::arg("memory") = py::none(), py::arg("passes") = py::none(),
        py::arg("lanes") = py::none(), py::arg("salt") = py::none(), py::arg("user") = py::none(),
        "The stored values of many passwords, in their order, made on every core: the\n"
        "digest schemes many side by side, each value with a fresh salt (or the salt given),\n"
        "the others one a core. Keywords and refusals as make(); a refusal of one password\n"
        "names its index. The GIL is released while it hashes.");
  py::class_<sp::policy_record>(
      m, "Policy",
      "Which stored values are weak, and the scheme of new ones: a policy's text, one rule a\n"
      "line ('default ARGON2ID memory=65536 passes=3 lanes=4', 'accept BCRYPT cost>=12',\n"
      "'accept SSHA512'), as schemehash-audit and schemehash-verify --policy read it.")
      .def(py::init(&sp::policy_of_text), py::arg("text"),
           "Reads a policy from its text (str or bytes); PolicyError (a ValueError) names the\n"
           "line and the reason of a text that is none.")
      .def_static("from_file", &sp::policy_from_file, py::arg("path"),
                  "Reads a policy from a file (a path, str or os.PathLike).")
      .def_static("builtin", &sp::policy_builtin,
                  "The built-in policy: OWASP's figures for Argon2id, scrypt, bcrypt and PBKDF2;\n"
                  "new values Argon2id.")
      .def_property_readonly(
          "text", [](const sp::policy_record& r) { return r.text; }, "The policy's text.")
      .def_property_readonly(
          "default_scheme",
          [](const sp::policy_record& r) {
            return std::string(schemehash::scheme_name(r.policy->default_id));
          },
          "The scheme of new values.")
      .def("hash", &sp::policy_hash, py::arg("password"), py::kw_only(), py::arg("form") = "plain",
           "A new value of the policy's default scheme and parameters for the password. The\n"
           "GIL is released while it hashes.")
      .def("needs_update", &sp::policy_needs_update, py::arg("stored"),
           "Whether the stored value is below the policy: its scheme not accepted, or a\n"
           "parameter below every rule of its scheme. UnreadableValue for a value the library\n"
           "cannot read, a locked or an empty one.")
      .def("verdict", &sp::policy_verdict, py::arg("stored"),
           "(verdict, reason) of the stored value: 'ok', 'needs_update', 'unreadable' or\n"
           "'no_password', and why in words ('rounds 5000 below 100000').")
      .def("verify_and_update", &sp::policy_verify_and_update, py::arg("password"),
           py::arg("stored"), py::kw_only(), py::arg("user") = py::none(),
           "(whether the password matches, and on a match with a value below the policy its new\n"
           "value in the stored value's form, else None), as passlib's verify_and_update; user is\n"
           "the role name a PG-MD5 value is checked for. The GIL is released while it hashes.")
      .def("__repr__", [](const sp::policy_record& r) {
        return "<schemehash.Policy default " +
               std::string(schemehash::scheme_name(r.policy->default_id)) + ", " +
               std::to_string(r.policy->rule_count - 1U) + " accept rule(s)>";
      });

  m.def("scheme_table", &sp::scheme_table,
        "Every scheme of the table in its order, with the keywords it takes in each form.");
  m.attr("default_work_budget_ms") = schemehash::scheme_default_work_budget_ms;
  m.attr("__version__") = SCHEMEHASH_VERSION;
}
