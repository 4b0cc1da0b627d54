"""Type stubs of schemehash: the names the package gives, with their types."""

from typing import Iterable, Literal, Optional, Union

__version__: str

Password = Union[str, bytes, bytearray]
Form = Literal["plain", "ldap", "dovecot"]

class UnknownScheme(ValueError): ...
class ParameterError(ValueError): ...
class PasswordError(ValueError): ...
class UnreadableValue(ValueError): ...

class Info:
    @property
    def scheme(self) -> str: ...
    @property
    def form(self) -> str: ...
    @property
    def params(self) -> dict[str, int]: ...
    @property
    def work_ms(self) -> int: ...
    @property
    def memory_bytes(self) -> int: ...

def make(
    password: Password,
    scheme: str = "ARGON2ID",
    *,
    form: Form = "plain",
    rounds: Optional[int] = None,
    cost: Optional[int] = None,
    memory: Optional[int] = None,
    passes: Optional[int] = None,
    lanes: Optional[int] = None,
    salt: Union[bytes, str, None] = None,
    user: Optional[str] = None,
) -> str: ...
def verify(password: Password, stored: Union[str, bytes], *, user: Optional[str] = None) -> bool: ...
def identify(stored: Union[str, bytes]) -> Info: ...
def make_batch(
    passwords: Iterable[Password],
    scheme: str,
    *,
    form: Form = "plain",
    rounds: Optional[int] = None,
    cost: Optional[int] = None,
    memory: Optional[int] = None,
    passes: Optional[int] = None,
    lanes: Optional[int] = None,
    salt: Union[bytes, str, None] = None,
    user: Optional[str] = None,
) -> list[str]: ...
def schemes() -> list[str]: ...

class UnknownHashError(UnreadableValue): ...

class CryptContext:
    def __init__(
        self,
        schemes: Optional[list[str]] = None,
        deprecated: Union[list[str], Literal["auto"], None] = None,
        default: Optional[str] = None,
        **settings: Union[int, str],
    ) -> None: ...
    def schemes(self) -> tuple[str, ...]: ...
    def default_scheme(self) -> str: ...
    def hash(self, secret: Password, scheme: Optional[str] = None, category: Optional[str] = None, **kwds: str) -> str: ...
    def identify(
        self,
        hash: Union[str, bytes, None],
        category: Optional[str] = None,
        resolve: bool = False,
        required: bool = False,
        unconfigured: bool = False,
    ) -> Optional[str]: ...
    def verify(
        self, secret: Password, hash: Union[str, bytes, None], scheme: Optional[str] = None, category: Optional[str] = None, **kwds: str
    ) -> bool: ...
    def needs_update(
        self, hash: Union[str, bytes], scheme: Optional[str] = None, category: Optional[str] = None, secret: Optional[Password] = None
    ) -> bool: ...
    def verify_and_update(
        self, secret: Password, hash: Union[str, bytes, None], scheme: Optional[str] = None, category: Optional[str] = None, **kwds: str
    ) -> tuple[bool, Optional[str]]: ...
