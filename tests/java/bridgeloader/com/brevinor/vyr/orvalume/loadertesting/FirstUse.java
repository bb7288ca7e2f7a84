package com.brevinor.vyr.orvalume.loadertesting;

import com.brevinor.vyr.orvalume.TouchManager;

/**
 * The first use of TouchManager in a VM whose library path lacks the bridge: what it throws,
 * as "Class" or "Class caused by Class", must be args[0]; never an
 * ExceptionInInitializerError. Exits 0 if so, 1 otherwise, printing what came.
 */
public final class FirstUse {
    private FirstUse() {}

    public static void main(String[] args) {
        String got;
        try {
            new TouchManager().release();
            got = "nothing";
        } catch (Throwable e) {
            got = e.getClass().getSimpleName()
                    + (e.getCause() == null ? "" : " caused by " + e.getCause().getClass().getSimpleName());
            e.printStackTrace(System.out);
        }
        System.out.println("the first use of TouchManager threw: " + got);
        System.exit(got.equals(args[0]) ? 0 : 1);
    }
}
