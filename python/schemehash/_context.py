"""CryptContext: passlib's CryptContext over schemehash's table.

Code written for passlib changes one import::

    from schemehash import CryptContext   # was: from passlib.context import CryptContext

    pwd = CryptContext(schemes=["argon2", "sha512_crypt", "ldap_salted_sha1"], deprecated="auto")
    stored = pwd.hash("correct horse")
    ok, new = pwd.verify_and_update("correct horse", old_stored)

The same arguments give the same answers as passlib's for hash (the same
layout, passlib's defaults for rounds and costs), verify, identify and
verify_and_update; needs_update follows the library's policy (policy.hpp),
whose rule is "at least": the context is a policy whose default is the
default handler's scheme and parameters and which accepts each handler that
is not deprecated with every rounds, cost, memory and passes parameter at
least what the context makes (or <scheme>__min_rounds). A value needs an
update when its handler is deprecated, its scheme is not accepted (Argon2i
where the context makes Argon2id), a parameter is below, or (where
<scheme>__max_rounds is given) above that. passlib asks for exactly its
configured rounds and Argon2 parameters, so that a stronger value also
"needs an update" there; here it does not.
"""

from ._handlers import handlers
from ._native import ParameterError, Policy, UnreadableValue, identify, make, verify

# Settings of a CryptContext that concern no one handler.
_CONTEXT_KEYWORDS = {"schemes", "deprecated", "default"}
# Per-handler settings taken and not used: passlib's knobs that change no
# value this context makes (truncate_error: bcrypt takes the first 72 bytes
# either way).
_IGNORED = {"truncate_error"}
# The parameters a policy holds at least as the context makes them, and
# those of a policy's default line.
_AT_LEAST = ("rounds", "cost", "memory", "passes")
_DEFAULT_PARAMS = ("rounds", "cost", "memory", "passes", "lanes")


class UnknownHashError(UnreadableValue):
    """The hash is of no scheme of this context."""


class _Configured:
    """One handler of a context: what it makes and the floor and ceiling of
    needs_update."""

    __slots__ = ("handler", "scheme", "keywords", "min_rounds", "max_rounds")

    def __init__(self, handler, options):
        self.handler = handler
        self.scheme = handler.schemes[0]
        self.keywords = {}
        self.min_rounds = None
        self.max_rounds = None
        for key, value in options.items():
            if key in _IGNORED:
                continue
            if key == "min_rounds":
                self.min_rounds = int(value)
            elif key == "max_rounds":
                self.max_rounds = int(value)
            elif key == "ident" and handler.name.endswith("bcrypt"):
                self.scheme = _bcrypt_ident(value)
            elif key == "type" and handler.name == "argon2":
                self.scheme = _argon2_type(value)
            elif key in ("block_size", "parallelism") and handler.name == "scrypt":
                wanted = 8 if key == "block_size" else 1
                if int(value) != wanted:
                    raise ValueError(f"scrypt: schemehash makes $scrypt$ values with r=8 and p=1, not {key}={value}")
            elif key in handler.settings:
                self.keywords[handler.settings[key]] = int(value)
            else:
                raise KeyError(f"keyword not supported by {handler.name} handler: {key!r}")

    def make_keywords(self):
        return self.handler.make_keywords(self.keywords)

    def made(self):
        """The parameters of the values the context makes (no salt)."""
        made = dict(self.handler.defaults)
        made.update(self.keywords)
        return made

    def default_line(self):
        """The policy's default line of this handler."""
        made = self.handler.make_keywords(self.keywords)
        words = [f"{k}={made[k]}" for k in _DEFAULT_PARAMS if k in made]
        return " ".join(["default", self.scheme] + words)

    def accept_line(self):
        """The policy's line that accepts this handler's values: every
        parameter at least what the context makes, its rounds at least
        <scheme>__min_rounds where that is given."""
        made = self.made()
        rounds = self.handler.settings.get("rounds")
        words = []
        for key in _AT_LEAST:
            if key in made:
                floor = self.min_rounds if key == rounds and self.min_rounds else made[key]
                words.append(f"{key}>={floor}")
        return " ".join(["accept", self.scheme] + words)

    def above_max(self, params):
        """Whether a value's rounds are above <scheme>__max_rounds."""
        rounds = self.handler.settings.get("rounds")
        return self.max_rounds is not None and params.get(rounds, 0) > self.max_rounds


def _bcrypt_ident(value):
    idents = {"2b": "BCRYPT", "2y": "BCRYPT-2Y"}
    ident = str(value).strip("$")
    if ident not in idents:
        raise ValueError(f"bcrypt: schemehash makes $2b$ and $2y$ values, not ${ident}$")
    return idents[ident]


def _argon2_type(value):
    types = {"id": "ARGON2ID", "i": "ARGON2I"}
    kind = str(value).lower()
    if kind not in types:
        raise ValueError(f"argon2: schemehash makes Argon2id and Argon2i values, not type {value!r}")
    return types[kind]


def _name_of(scheme):
    return scheme if isinstance(scheme, str) else getattr(scheme, "name", scheme)


class CryptContext:
    """A set of passlib handler names: the first (or `default`) makes new
    values, all of them are verified, `deprecated` ones (a list, or "auto":
    all but the default) need an update.

    Settings are passlib's keywords: <name>__rounds, <name>__default_rounds,
    <name>__min_rounds, <name>__max_rounds, <name>__salt_size, bcrypt's
    __ident, argon2's __memory_cost, __time_cost, __parallelism and __type,
    and all__<setting> for every handler that takes it. An unknown handler
    or setting is a KeyError, as in passlib.
    """

    def __init__(self, schemes=None, deprecated=None, default=None, **settings):
        table = handlers()
        names = [_name_of(s) for s in (schemes or [])]
        if not names:
            raise ValueError("a CryptContext needs at least one scheme")
        for name in names:
            if name not in table:
                raise KeyError(f"no crypt handler found for algorithm: {name!r}")
        per_handler = {name: {} for name in names}
        for key, value in settings.items():
            scope, sep, setting = key.partition("__")
            if not sep:
                raise KeyError(f"unknown CryptContext keyword: {key!r}")
            if scope == "all":
                for name in names:
                    if setting in table[name].settings or setting in _IGNORED:
                        per_handler[name].setdefault(setting, value)
            elif scope in per_handler:
                per_handler[scope][setting] = value
            else:
                raise KeyError(f"{key!r}: {scope!r} is not among the context's schemes")
        self._names = tuple(names)
        self._configured = {name: _Configured(table[name], per_handler[name]) for name in names}
        default = _name_of(default) if default is not None else None
        if default is None:
            default = next((n for n in names if table[n].makes), names[0])
        if default not in self._configured:
            raise KeyError(f"default scheme {default!r} is not among the context's schemes")
        if not table[default].makes:
            raise ValueError(f"{default}: schemehash reads these values and never makes them")
        self._default = default
        if deprecated == "auto":
            self._deprecated = set(names) - {default}
        else:
            self._deprecated = {_name_of(d) for d in (deprecated or [])}
            unknown = self._deprecated - set(names)
            if unknown:
                raise KeyError(f"deprecated scheme(s) not among the context's schemes: {sorted(unknown)}")
            if default in self._deprecated:
                raise ValueError(f"the default scheme {default!r} cannot be deprecated")
        # The context as a policy, for needs_update: each handler that is not
        # deprecated accepted, the default's scheme and parameters its default
        # line. Where those make no default line (PG-MD5, whose values need a
        # user; parameters that hash() will refuse) another stands in: the
        # values judged are only ever those of the context's handlers, each
        # accepted by its own line or deprecated.
        accepts = []
        for name in names:
            c = self._configured[name]
            if name not in self._deprecated and c.handler.makes:
                accepts.append(c.accept_line())
        try:
            self.policy = Policy("\n".join([self._configured[default].default_line()] + accepts) + "\n")
        except ValueError:
            self.policy = Policy("\n".join(["default SSHA512"] + accepts) + "\n")

    def schemes(self):
        """The handler names, in their order."""
        return self._names

    def default_scheme(self):
        """The handler name that makes new values."""
        return self._default

    def _handler_of(self, stored):
        """(handler name, identify()'s Info) of a stored value, or None."""
        try:
            info = identify(stored)
        except ValueError:
            return None
        for name in self._names:
            h = self._configured[name].handler
            if info.scheme in h.schemes and info.form == h.form:
                return name, info
        return None

    def hash(self, secret, scheme=None, category=None, **kwds):
        """The stored value of `secret` by the default handler (or `scheme`),
        with the context's settings; `user` for postgres_md5."""
        name = _name_of(scheme) if scheme is not None else self._default
        if name not in self._configured:
            raise KeyError(f"{name!r} is not among the context's schemes")
        c = self._configured[name]
        if not c.handler.makes:
            raise ParameterError(f"{name}: schemehash reads these values and never makes them")
        return make(secret, c.scheme, form=c.handler.form, **c.make_keywords(), **kwds)

    def identify(self, hash, category=None, resolve=False, required=False, unconfigured=False):
        """The handler name whose values `hash` is, or None (a ValueError
        with required=True)."""
        found = self._handler_of(hash) if hash is not None else None
        if found is None:
            if required:
                raise UnknownHashError("hash could not be identified")
            return None
        return found[0]

    def verify(self, secret, hash, scheme=None, category=None, **kwds):
        """Whether `secret` matches `hash`: False for None, a ValueError
        (UnknownHashError) for a hash of no scheme of the context."""
        if hash is None:
            return False
        if self._handler_of(hash) is None:
            raise UnknownHashError("hash could not be identified")
        return verify(secret, hash, **kwds)

    def needs_update(self, hash, scheme=None, category=None, secret=None):
        """Whether `hash` should be made anew: its handler deprecated, or
        the context's policy (self.policy) says it is below."""
        found = self._handler_of(hash)
        if found is None:
            raise UnknownHashError("hash could not be identified")
        name, info = found
        if name in self._deprecated or self._configured[name].above_max(info.params):
            return True
        return self.policy.needs_update(hash)

    def verify_and_update(self, secret, hash, scheme=None, category=None, **kwds):
        """(whether `secret` matches, and a new value by the default handler
        when it matches and needs_update says so, else None)."""
        if not self.verify(secret, hash, **kwds):
            return False, None
        if self.needs_update(hash):
            return True, self.hash(secret, **kwds)
        return True, None
