#!/usr/bin/python3
"""Reads a NetCDF record back as its users do and compares it with the ESRI
ASCII grids of the same events: xarray (decoded millimetres and dates),
netCDF4 (the stored whole numbers), pyproj (the grid mapping and the cells'
latitude and longitude), GDAL (the geotransform) and ncdump (the header).

    netcdf_check.py RECORD GRID DATES ASC... [--hours HOURS_ASC...]

DATES is a comma-separated list of the events (YYYY-MM-DD); ASC the events'
ESRI ASCII grids with their .prj beside them, in the same order. Exits 1 with
a message on the first difference; exits 77 when a reader is not installed.
"""
import json
import subprocess
import sys

try:
    import netCDF4
    import numpy as np
    import pyproj
    import xarray as xr
except ImportError as e:
    print(f"reader missing: {e}")
    sys.exit(77)


def fail(message):
    print(message)
    sys.exit(1)


def read_asc(path):
    with open(path, "rb") as f:
        lines = f.read().split(b"\r\n", 6)
    header = {k.decode().lower(): v.decode().replace(",", ".")
              for k, v in (line.split() for line in lines[:6])}
    cols, rows = int(header["ncols"]), int(header["nrows"])
    values = np.array(lines[6].split(), dtype=np.int64).reshape(rows, cols)
    return values, header


def geotransform_in_metres(name):
    info = json.loads(subprocess.run(["gdalinfo", "-json", name], check=True,
                                     capture_output=True, text=True).stdout)
    unit = pyproj.CRS.from_wkt(info["coordinateSystem"]["wkt"]).axis_info[0].unit_conversion_factor
    return np.array(info["geoTransform"]) * np.array([unit, unit, 1, unit, 1, unit]), info


def main(args):
    hours = []
    if "--hours" in args:
        at = args.index("--hours")
        args, hours = args[:at], args[at + 1:]
    record, grid, dates, ascs = args[0], args[1], args[2].split(","), args[3:]
    rows, cols = (int(n) for n in grid.split("x"))

    header = subprocess.run(["ncdump", "-h", record], check=True, capture_output=True, text=True).stdout
    if f"time = UNLIMITED ; // ({len(dates)} currently)" not in header:
        fail(f"ncdump: not {len(dates)} events:\n{header}")

    ds = xr.open_dataset(record)
    if [str(d)[:10] for d in ds.time.values.astype("datetime64[D]")] != dates:
        fail(f"dates {ds.time.values} != {dates}")
    if ds.VorRegIdx.shape != (len(dates), rows, cols):
        fail(f"shape {ds.VorRegIdx.shape}")
    if ds.VorRegIdx.attrs["units"] != "mm" or ds.VorRegIdx.encoding["chunksizes"] != (1, rows, cols):
        fail(f"attributes {ds.VorRegIdx.attrs} {ds.VorRegIdx.encoding}")
    if not (ds.VorRegIdx.encoding["zlib"] and ds.VorRegIdx.encoding["shuffle"]):
        fail("not deflated with the shuffle filter")
    raw = netCDF4.Dataset(record)
    raw.set_auto_maskandscale(False)
    north_first = ds.y.values[0] > ds.y.values[-1]
    for event, asc in enumerate(ascs):
        values, _ = read_asc(asc)
        stored = raw["VorRegIdx"][event]
        decoded = ds.VorRegIdx.isel(time=event).values
        if not north_first:
            stored, decoded = stored[::-1], decoded[::-1]
        if not np.array_equal(stored, values):
            fail(f"{asc}: {np.count_nonzero(stored != values)} cells differ")
        masked = values == -1
        if not np.all(np.isnan(decoded[masked])):
            fail(f"{asc}: a masked cell is no fill value")
        if not np.allclose(decoded[~masked], values[~masked] * 0.1, rtol=0, atol=1e-9):
            fail(f"{asc}: millimetres differ")
    for event, asc in enumerate(hours):
        values, _ = read_asc(asc)
        stored = raw["valid_hours"][event]
        if not np.array_equal(stored if north_first else stored[::-1], values):
            fail(f"{asc}: valid hours differ")
    if not hours and "valid_hours" in raw.variables:
        fail("valid_hours without --valid-hours")

    # The grid mapping from its parameters alone, and from crs_wkt, against the .prj.
    cf = {k: v for k, v in ds.crs.attrs.items() if k != "crs_wkt"}
    from_cf = pyproj.CRS.from_cf(cf)
    from_wkt = pyproj.CRS.from_wkt(ds.crs.attrs["crs_wkt"])
    with open(ascs[0][:-4] + ".prj") as f:
        prj = pyproj.CRS.from_wkt(f.read())
    prj_unit = prj.axis_info[0].unit_conversion_factor
    x, y = np.meshgrid(ds.x.values, ds.y.values)
    lon, lat = pyproj.Transformer.from_crs(from_cf, from_cf.geodetic_crs, always_xy=True).transform(x, y)
    if max(np.abs(lat - ds.lat.values).max(), np.abs(lon - ds.lon.values).max()) > 1e-5:
        fail("lat/lon more than 1e-5 degrees from PROJ")
    for crs in (from_wkt, prj):
        unit = crs.axis_info[0].unit_conversion_factor
        lon2, lat2 = pyproj.Transformer.from_crs(crs, crs.geodetic_crs, always_xy=True).transform(
            x[::97, ::89] / unit, y[::97, ::89] / unit)
        if max(np.abs(lat2 - lat[::97, ::89]).max(), np.abs(lon2 - lon[::97, ::89]).max()) > 1e-9:
            fail(f"{crs.name}: the planes differ")

    nc_transform, nc_info = geotransform_in_metres(f'NETCDF:"{record}":VorRegIdx')
    asc_transform, _ = geotransform_in_metres(ascs[0])
    if not np.allclose(nc_transform, asc_transform, rtol=0, atol=1e-6):
        fail(f"GDAL: {nc_transform} != {asc_transform} (the .asc, {prj_unit} m a unit)")
    if nc_info["size"] != [cols, rows] or len(nc_info["bands"]) != len(dates):
        fail(f"GDAL: {nc_info['size']}, {len(nc_info['bands'])} bands")
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1:])
