// STUB: replaced by the serial channel work.
#ifndef INVOICEPRINT_DEVICE_SERIALCHANNEL_H
#define INVOICEPRINT_DEVICE_SERIALCHANNEL_H
namespace invoiceprint {
class CSerialChannel {
public:
    virtual ~CSerialChannel() = default;
};
}  // namespace invoiceprint
#endif
