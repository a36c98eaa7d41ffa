#pragma once

// The Wayland data-control protocols, through which a program that has no window offers the
// clipboard's content to a compositor's seats: ext-data-control-v1 and its forerunner
// zwlr_data_control_manager_v1 (same requests and events under other names). Neither is in the
// wayland-protocols of this platform, so their wire description is kept here: the names, the
// messages in protocol order and their argument signatures, as the compositor checks them.
#include <wayland-util.h>

namespace orivex::datacontrol {

// Request and event numbers, in protocol order.
enum ManagerRequest { CreateDataSource = 0, GetDataDevice = 1, ManagerDestroy = 2 };
enum DeviceRequest { SetSelection = 0, DeviceDestroy = 1, SetPrimarySelection = 2 };
enum DeviceEvent { DataOffer = 0, Selection = 1, Finished = 2, PrimarySelection = 3 };
enum SourceRequest { Offer = 0, SourceDestroy = 1 };
enum SourceEvent { Send = 0, Cancelled = 1 };
enum OfferRequest { Receive = 0, OfferDestroy = 1 };

struct Family {
    const wl_interface* manager;
    const wl_interface* device;
    const wl_interface* source;
    const wl_interface* offer;
    unsigned version; // the highest this program speaks
};

// ext_data_control_manager_v1, version 1.
const Family& extFamily();
// zwlr_data_control_manager_v1, version 2 (with the primary selection).
const Family& wlrFamily();

} // namespace orivex::datacontrol
