#!/bin/sh
# Sourced first by each of the guest's inits: the file systems every check needs, the kernel's
# messages kept off the console the host reads, and no echo of what the host types.

export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t tmpfs tmp /tmp
dmesg -n 1
stty -echo </dev/console
