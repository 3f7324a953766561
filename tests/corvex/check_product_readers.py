#!/usr/bin/python3
"""Opens a Corvex L1A product file with netCDF4 and xarray, as users do, and checks what they
see: times decoded, flags kept as integers, integration times and signed tilts not masked.
Exit 0 when all holds, 1 with the reasons otherwise, 3 when a reader is not installed."""
import sys

try:
    import netCDF4
    import numpy as np
    import xarray as xr
except ImportError as error:
    print(error)
    sys.exit(3)

path = sys.argv[1]
failures = []


def check(condition, text):
    if not condition:
        failures.append(text)


with netCDF4.Dataset(path) as nc:
    check(nc.getncattr("Conventions") == "CF-1.10,ACDD-1.3", "Conventions")
    for name in ("portside", "starboard", "crowsnest"):
        group = nc[name]
        values = group["flags"][:]
        check(np.ma.count_masked(values) == 0, f"{name}/flags masked: {values}")
    portside = nc["portside"]
    int_time = portside["int_time"][:]
    check(np.ma.count_masked(int_time) == 0, f"int_time masked: {int_time}")
    low, high = portside["int_time"].valid_range
    check(bool(np.all((int_time >= low) & (int_time <= high))), f"int_time out of range: {int_time}")
    for variable in ("tilt_x", "tilt_y"):
        values = portside[variable][:]
        check(np.ma.count_masked(values) == 0 and values.min() < 0, f"{variable} lost its sign: {values}")
    check(nc["flags"][:].dtype == np.uint32, "profile flags not uint32")

ds = xr.open_dataset(path, group="portside")
check(np.issubdtype(ds["datetime"].dtype, np.datetime64), f"datetime not decoded: {ds['datetime'].dtype}")
check(str(ds["datetime"].values[0]).startswith("2024-03-15T09:30:05.123456"),
      f"first time {ds['datetime'].values[0]}")
check(np.issubdtype(ds["flags"].dtype, np.integer), f"flags became {ds['flags'].dtype}")
check(list(ds["flags"].values) == [0, 8, 24], f"flags {list(ds['flags'].values)}")
check(np.issubdtype(ds["id"].dtype, np.integer), f"id became {ds['id'].dtype}")
check(ds["lu"].dims == ("datetime", "wavelength"), f"lu dims {ds['lu'].dims}")
check(ds["lu_unc"].shape == ds["lu"].shape, "lu_unc shape")
check(float(ds["int_time"].values[0]) == 256.0, f"int_time {ds['int_time'].values}")
ds.close()
root = xr.open_dataset(path)
check(root.attrs["time_coverage_end"] == "2024-03-15T09:30:05.123456Z", "time_coverage_end")
check(np.issubdtype(root["flags"].dtype, np.integer), f"profile flags became {root['flags'].dtype}")
root.close()
ancillaries = xr.open_dataset(path, group="ancillaries")
check(np.isnat(ancillaries["datetime_gps_fix"].values), "unset GPS fix time not NaT")
ancillaries.close()

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("OK")
