/*
 * Builds the libwayland interface and message tables for the two data-control protocol families
 * from one macro. Each family is handed out as a Family of interface pointers, together with the
 * version this program speaks. Requests are sent by their index in these arrays, so the enums in
 * datacontrol.h must keep matching the order of the entries here. The two families differ only in
 * name prefix, version and the since-version of the primary-selection messages.
 */
#include "datacontrol.h"

#include <wayland-client-protocol.h>

namespace orivex::datacontrol {

namespace {

// One family's interfaces. The message tables point at the interfaces of the objects their
// arguments create or name, so each family's tables are laid out together.
#define ORIVEX_DATA_CONTROL_FAMILY(P, PREFIX, VERSION, PRIMARY_SINCE)                                        \
    extern const wl_interface P##Manager, P##Device, P##Source, P##Offer;                                    \
    const wl_interface* P##None[] = {nullptr, nullptr};                                                      \
    const wl_interface* P##NewSource[] = {&P##Source};                                                       \
    const wl_interface* P##NewDevice[] = {&P##Device, &wl_seat_interface};                                   \
    const wl_interface* P##SourceArgument[] = {&P##Source};                                                  \
    const wl_interface* P##NewOffer[] = {&P##Offer};                                                         \
    const wl_interface* P##OfferArgument[] = {&P##Offer};                                                    \
    const wl_message P##ManagerRequests[] = {{"create_data_source", "n", P##NewSource},                      \
                                             {"get_data_device", "no", P##NewDevice},                        \
                                             {"destroy", "", P##None}};                                      \
    const wl_message P##DeviceRequests[] = {                                                                 \
        {"set_selection", "?o", P##SourceArgument},                                                          \
        {"destroy", "", P##None},                                                                            \
        {"set_primary_selection", PRIMARY_SINCE "?o", P##SourceArgument}};                                   \
    const wl_message P##DeviceEvents[] = {{"data_offer", "n", P##NewOffer},                                  \
                                          {"selection", "?o", P##OfferArgument},                             \
                                          {"finished", "", P##None},                                         \
                                          {"primary_selection", PRIMARY_SINCE "?o", P##OfferArgument}};      \
    const wl_message P##SourceRequests[] = {{"offer", "s", P##None}, {"destroy", "", P##None}};              \
    const wl_message P##SourceEvents[] = {{"send", "sh", P##None}, {"cancelled", "", P##None}};              \
    const wl_message P##OfferRequests[] = {{"receive", "sh", P##None}, {"destroy", "", P##None}};            \
    const wl_message P##OfferEvents[] = {{"offer", "s", P##None}};                                           \
    const wl_interface P##Manager = {PREFIX "_manager_v1", VERSION, 3, P##ManagerRequests, 0, nullptr};      \
    const wl_interface P##Device = {PREFIX "_device_v1", VERSION, 3, P##DeviceRequests, 4, P##DeviceEvents}; \
    const wl_interface P##Source = {PREFIX "_source_v1", VERSION, 2, P##SourceRequests, 2, P##SourceEvents}; \
    const wl_interface P##Offer = {PREFIX "_offer_v1", VERSION, 2, P##OfferRequests, 1, P##OfferEvents};

// Each message's types array gives one entry per argument of its signature, in order. For example,
// get_data_device "no" pairs the new device with a wl_seat, while the shared None array with two
// null entries covers every message whose arguments name no interface, up to the two of "sh". The
// four interfaces are declared extern first because the arrays point at them before they are
// defined.
ORIVEX_DATA_CONTROL_FAMILY(ext, "ext_data_control", 1, "")
ORIVEX_DATA_CONTROL_FAMILY(wlr, "zwlr_data_control", 2, "2")

#undef ORIVEX_DATA_CONTROL_FAMILY

} // namespace

const Family& extFamily() {
    // Built once, on the first call. The 1 must match the VERSION given to the ext macro, just as
    // 2 must for wlr.
    static const Family family{&extManager, &extDevice, &extSource, &extOffer, 1};
    return family;
}

const Family& wlrFamily() {
    // For wlr, the leading "2" of the primary-selection signatures is libwayland's since-version
    // marker: those messages exist only on objects bound at version 2.
    static const Family family{&wlrManager, &wlrDevice, &wlrSource, &wlrOffer, 2};
    return family;
}

} // namespace orivex::datacontrol
