// The old crypt(3) schemes, read and checked by their modules, never made.

#include "schemehash/scheme/detail/legacy_layout.hpp"

#include "schemehash/scheme/detail/crypt_layout.hpp"

namespace schemehash::detail {

namespace {

// Never called: a read-only row has a name in no form, and make.cpp
// refuses it first.
std::uint32_t read_only_takes(const scheme_row&, scheme_form) { return 0; }
bool read_only_range(const scheme_row&, scheme_form, scheme_param, scheme_range*) { return false; }
bool read_only_check(const scheme_row&, const make_request&, scheme_error* error) {
  return refuse(error, scheme_status::read_only);
}
bool read_only_make(const make_request&, make_work*, char*, std::uint32_t, std::uint32_t*,
                    scheme_error* error) {
  return refuse(error, scheme_status::read_only);
}
void read_only_planned(const make_request&, scheme_info*) {}

// --- DES: traditional, BSDi and bigcrypt ------------------------------------

// A DES value has no prefix: the row takes what des_crypt_read reads as
// its own variant, bare or under {CRYPT}.
bool des_reads(const scheme_row& row, const char* tag, const char* body, scheme_form* form,
               std::uint32_t* layout) {
  *layout = 0;
  des_crypt_setting s;
  if (des_crypt_read(body, &s) != 0 || static_cast<std::uint32_t>(s.variant) != row.variant) {
    return false;
  }
  if (tag == nullptr) {
    *form = scheme_form::plain;
    return true;
  }
  return tag_form(row, tag, form, layout);
}

bool des_identify(const reading& at, scheme_info* info) {
  des_crypt_setting s;
  if (des_crypt_read(at.body, &s) != 0) {
    return false;
  }
  const bool bsdi = s.variant == des_crypt_variant::bsdi;
  info->params = scheme_takes_salt_text | (bsdi ? scheme_takes_rounds : 0U);
  info->rounds = bsdi ? s.count : 0U;
  info->salt_length = bsdi ? 4U : 2U;
  // The DES encryptions of the whole value, 25 a piece but for BSDi's
  // count (0 is one); des_work hands this on, as the pieces of a bigcrypt
  // value are no parameter of scheme_info.
  const std::uint64_t encryptions =
      std::uint64_t{bsdi ? (s.count != 0U ? s.count : 1U) : 25U} * s.pieces;
  info->work_ms = work_ms_of(encryptions, scheme_rate_des);
  return true;
}

std::int32_t des_verify(const reading& at, const std::uint8_t* password, std::uint32_t len) {
  return des_crypt_check(password, len, at.body);
}

std::uint64_t des_work(const scheme_row&, const scheme_info& info) { return info.work_ms; }

// --- SHA-1-crypt and SunMD5 --------------------------------------------------

bool sha1_identify(const reading& at, scheme_info* info) {
  sha1_crypt_setting s;
  if (sha1_crypt_read(at.body, &s) != 0) {
    return false;
  }
  info->params = scheme_takes_rounds | scheme_takes_salt_text;
  info->rounds = s.rounds;
  info->salt_length = s.salt_length;
  return true;
}

std::int32_t sha1_verify(const reading& at, const std::uint8_t* password, std::uint32_t len) {
  return sha1_crypt_check(password, len, at.body);
}

// A count of 0 is one round.
std::uint64_t sha1_work(const scheme_row&, const scheme_info& info) {
  return work_ms_of(info.rounds != 0U ? info.rounds : 1U, scheme_rate_sha1_crypt);
}

bool sun_md5_identify(const reading& at, scheme_info* info) {
  sun_md5_setting s;
  if (sun_md5_read(at.body, &s) != 0) {
    return false;
  }
  info->params = scheme_takes_rounds | scheme_takes_salt_text;
  info->rounds = s.rounds;
  info->salt_length = s.salt_length;
  return true;
}

std::int32_t sun_md5_verify(const reading& at, const std::uint8_t* password, std::uint32_t len) {
  return sun_md5_check(password, len, at.body);
}

// The basic 4096 rounds and the value's own.
std::uint64_t sun_md5_work(const scheme_row&, const scheme_info& info) {
  return work_ms_of(std::uint64_t{sun_md5_basic_rounds} + info.rounds, scheme_rate_sun_md5);
}

}  // namespace

const scheme_family des_crypt_family = {read_only_takes, read_only_range,   read_only_check,
                                        read_only_make,  des_reads,         des_identify,
                                        des_verify,      read_only_planned, des_work};
const scheme_family sha1_crypt_family = {read_only_takes, read_only_range,   read_only_check,
                                         read_only_make,  crypt_reads,       sha1_identify,
                                         sha1_verify,     read_only_planned, sha1_work};
const scheme_family sun_md5_family = {read_only_takes, read_only_range,   read_only_check,
                                      read_only_make,  crypt_reads,       sun_md5_identify,
                                      sun_md5_verify,  read_only_planned, sun_md5_work};

}  // namespace schemehash::detail
