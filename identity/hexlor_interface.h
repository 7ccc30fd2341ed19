#pragma once
// The binary interface of Hexlor.dll, the optional in-house library that knows the
// adapter address the lobby expects. The library is closed: its object is used
// through a table of exactly these two functions, in this order, so nothing may
// be added here, not even a virtual destructor (it would add table entries).

class IHexlor {
public:
    // Fills six bytes with the adapter address. Called with (0, address, 1); the
    // result means nothing to us.
    virtual int GetAdapterAddress(int reserved, unsigned char* address, int count) = 0;
    // Destroys the object.
    virtual void Release() = 0;

protected:
    ~IHexlor() = default;
};

// The library's one export, "CreateObject": stores a new object into *slot when
// given 250; nonzero on success.
using HexlorCreateObject = int(void** slot, int version);

inline constexpr const char* kHexlorFileName = "Hexlor.dll";
inline constexpr const char* kHexlorFactoryName = "CreateObject";
inline constexpr int kHexlorInterfaceVersion = 250;
