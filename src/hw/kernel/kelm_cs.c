// SPDX-License-Identifier: GPL-2.0
/*
 * kelm_cs: the waveform memory card, a 16-bit PC Card, for the measurement programs.
 *
 * The card answers on two I/O windows that the PCMCIA core hands out: four ports of its 8255
 * (ports A, B, C and the control word) and the bus-buffer control port. This driver asks for
 * both, switches the card's configuration on, and gives user space one misc device per card,
 * /dev/kelmN: a pread or pwrite of one byte at file offset = port number is one inb or outb on
 * that port. Any other port, or any other size, is refused with -EINVAL, so nothing outside the
 * card's windows is ever touched. The device's sysfs attributes io_base and io_second (decimal)
 * say where the windows start; the port library reads them and hands them to the program.
 *
 * One program at a time: a second open of a card's device file gets -EBUSY, because two programs
 * would interleave their multi-byte register sequences on the one 8255.
 *
 * A card pulled out reads 0xFF on every port until the PCMCIA core has told this driver, and a
 * program cannot tell that from data. So every access asks the core whether the card is still in
 * its socket, before and after the inb or outb, and answers -ENODEV when it is not (the port
 * library reads port C back as well, for the moment the core does not know yet either).
 *
 * Across a suspend the card loses its power, and with it its memory and registers. The suspend
 * hook stops a recording first (the STOP sequence, the one card sequence this driver knows) and
 * refuses every access until resume; resume stops the card again should it come back running,
 * and a file opened before the suspend gets -ESTALE from then on, so that no program uploads
 * the memory of a card that was reset under it. A new open reaches the card again.
 *
 * No card IDs are built in. The module parameters manf_id and card_id name the card by the
 * manufacturer and card IDs of its CIS; a card whose CIS has no manufacturer ID is named by its
 * first two product strings instead (prod_id1, prod_id2), which this driver keeps in its own ID
 * table. Writing product-string match flags to new_id is never a way round: a dynamic ID carries
 * no strings, and the PCMCIA core compares the card's strings with a NULL pointer.
 */

#include <linux/bitmap.h>
#include <linux/crc32.h>
#include <linux/fs.h>
#include <linux/io.h>
#include <linux/kernel.h>
#include <linux/kref.h>
#include <linux/miscdevice.h>
#include <linux/module.h>
#include <linux/mutex.h>
#include <linux/slab.h>
#include <linux/uaccess.h>

#include <pcmcia/cistpl.h>
#include <pcmcia/ds.h>

/* The 8255 takes four ports; the bus-buffer control is one. */
#define KELM_FIRST_WINDOW_PORTS 4
#define KELM_SECOND_WINDOW_PORTS 1

/* Cards served at once, /dev/kelm0 to /dev/kelm7. */
#define KELM_MAX_CARDS 8

/* kelm_card.flags: a file of the card is open. */
#define KELM_OPEN 0

/* What kelm_stop_if_running needs of the card's protocol: port offsets of the 8255 window, the
 * bus buffers' direction bytes, and the control register. The port library holds the same table.
 */
#define KELM_PORT_A 0
#define KELM_PORT_C 2
#define KELM_PORT_CONTROL 3
#define KELM_DIRECTION_START 21
#define KELM_READ_ENABLE 16
#define KELM_STROBE 32
#define KELM_CONTROL_REGISTER 8
#define KELM_CONTROL_TOGGLE 7
#define KELM_CONTROL_RUNNING 1

struct kelm_direction {
	u8 control_word, first_byte, second_byte;
};
/* Mode 1: ports A and B in, port C out; mode 7: all out. */
static const struct kelm_direction kelm_data_in = { 0x92, 53, 32 };
static const struct kelm_direction kelm_all_out = { 0x80, 63, 42 };

static int manf_id = -1;
module_param(manf_id, int, 0444);
MODULE_PARM_DESC(manf_id, "the card's manufacturer ID from its CIS (e.g. 0x1234)");
static int card_id = -1;
module_param(card_id, int, 0444);
MODULE_PARM_DESC(card_id, "the card's card ID from its CIS, with manf_id");
static char *prod_id1;
module_param(prod_id1, charp, 0444);
MODULE_PARM_DESC(prod_id1, "for a CIS without manufacturer ID: the card's first product string");
static char *prod_id2;
module_param(prod_id2, charp, 0444);
MODULE_PARM_DESC(prod_id2, "with prod_id1: the card's second product string");

struct kelm_card {
	struct kref ref;		/* the probe's, and one per open file */
	struct mutex lock;		/* keeps remove and suspend from the card during an access */
	struct pcmcia_device *link;	/* NULL once the card is removed */
	bool suspended;			/* between suspend and resume: no access */
	unsigned int generation;	/* counts resumes: a file of an older one is stale */
	struct miscdevice misc;
	unsigned long flags;		/* KELM_OPEN */
	int index;			/* N of /dev/kelmN, -1 once given back */
	char name[16];
	/* Fixed from probe on; read without the lock. */
	unsigned int io_base, io_base_ports;
	unsigned int io_second, io_second_ports;
};

/* The numbers N in use. A number goes back at remove, not at the last close: a card replugged
 * while a program still holds the old file open comes back under its old name.
 */
static DECLARE_BITMAP(kelm_numbers, KELM_MAX_CARDS);
static DEFINE_MUTEX(kelm_numbers_lock);

static int kelm_take_number(void)
{
	int index;

	mutex_lock(&kelm_numbers_lock);
	index = find_first_zero_bit(kelm_numbers, KELM_MAX_CARDS);
	if (index < KELM_MAX_CARDS)
		set_bit(index, kelm_numbers);
	else
		index = -ENOSPC;
	mutex_unlock(&kelm_numbers_lock);
	return index;
}

static void kelm_give_back_number(struct kelm_card *card)
{
	if (card->index < 0)
		return;
	mutex_lock(&kelm_numbers_lock);
	clear_bit(card->index, kelm_numbers);
	mutex_unlock(&kelm_numbers_lock);
	card->index = -1;
}

/* One open file of a card. */
struct kelm_file {
	struct kelm_card *card;
	unsigned int generation;	/* the card's at open */
};

static void kelm_free(struct kref *ref)
{
	kfree(container_of(ref, struct kelm_card, ref));
}

/* Whether the file may reach the card now; called with card->lock held, before and after each
 * port access. 0, -ENODEV (removed, pulled out or suspended) or -ESTALE (reset by a suspend
 * since the file was opened).
 */
static int kelm_card_usable(const struct kelm_file *kf)
{
	struct kelm_card *card = kf->card;

	if (!card->link || card->suspended || !pcmcia_dev_present(card->link))
		return -ENODEV;
	if (kf->generation != card->generation)
		return -ESTALE;
	return 0;
}

/* The card's direction change: the buffers are told before and after the 8255's mode word. */
static void kelm_set_direction(struct kelm_card *card, const struct kelm_direction *direction)
{
	outb(KELM_DIRECTION_START, card->io_second);
	outb(direction->control_word, card->io_base + KELM_PORT_CONTROL);
	outb(direction->first_byte, card->io_second);
	outb(direction->second_byte, card->io_second);
}

/* STOP, sent as the port library sends it, and only to a card whose control register reads
 * "recording": the one command both starts and stops, so a stopped card must not get it.
 * Called with card->lock held on a card that is present.
 */
static void kelm_stop_if_running(struct kelm_card *card)
{
	u16 port_a = card->io_base + KELM_PORT_A;
	u16 port_c = card->io_base + KELM_PORT_C;
	u8 control;

	kelm_set_direction(card, &kelm_data_in);
	outb(KELM_CONTROL_REGISTER + KELM_READ_ENABLE + KELM_STROBE, port_c);
	control = inb(port_a);
	outb(0, port_c);
	kelm_set_direction(card, &kelm_all_out);
	if (control != KELM_CONTROL_RUNNING)
		return;
	outb(KELM_CONTROL_REGISTER, port_c);
	outb(KELM_CONTROL_TOGGLE, port_a);
	outb(KELM_CONTROL_REGISTER + KELM_STROBE, port_c);
	outb(KELM_CONTROL_REGISTER, port_c);
	kelm_set_direction(card, &kelm_all_out);
}

static bool kelm_port_in_windows(const struct kelm_card *card, loff_t port)
{
	return (port >= card->io_base && port < (loff_t)card->io_base + card->io_base_ports) ||
	       (port >= card->io_second &&
		port < (loff_t)card->io_second + card->io_second_ports);
}

static int kelm_open(struct inode *inode, struct file *file)
{
	/* misc_open put the miscdevice here and holds misc_mtx, which remove's
	 * misc_deregister takes too: the card cannot go away before the reference is taken.
	 */
	struct miscdevice *misc = file->private_data;
	struct kelm_card *card = container_of(misc, struct kelm_card, misc);
	struct kelm_file *kf;

	if (test_and_set_bit(KELM_OPEN, &card->flags))
		return -EBUSY;
	kf = kzalloc(sizeof(*kf), GFP_KERNEL);
	if (!kf) {
		clear_bit(KELM_OPEN, &card->flags);
		return -ENOMEM;
	}
	kref_get(&card->ref);
	kf->card = card;
	mutex_lock(&card->lock);
	kf->generation = card->generation;
	mutex_unlock(&card->lock);
	file->private_data = kf;
	return 0;
}

static int kelm_release(struct inode *inode, struct file *file)
{
	struct kelm_file *kf = file->private_data;
	struct kelm_card *card = kf->card;

	clear_bit(KELM_OPEN, &card->flags);
	kref_put(&card->ref, kelm_free);
	kfree(kf);
	return 0;
}

static ssize_t kelm_read(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	struct kelm_file *kf = file->private_data;
	struct kelm_card *card = kf->card;
	loff_t port = *ppos;
	u8 value;
	int ret;

	if (count == 0)
		return 0;
	if (count != 1 || !kelm_port_in_windows(card, port))
		return -EINVAL;
	mutex_lock(&card->lock);
	ret = kelm_card_usable(kf);
	if (!ret) {
		value = inb((u16)port);
		/* A card pulled during the inb read a floating bus: the byte is not the card's. */
		ret = kelm_card_usable(kf);
	}
	mutex_unlock(&card->lock);
	if (ret)
		return ret;
	if (put_user(value, buf))
		return -EFAULT;
	/* The offset names a port, not a place in a stream: it stays where it is. */
	return 1;
}

static ssize_t kelm_write(struct file *file, const char __user *buf, size_t count,
			  loff_t *ppos)
{
	struct kelm_file *kf = file->private_data;
	struct kelm_card *card = kf->card;
	loff_t port = *ppos;
	u8 value;
	int ret;

	if (count == 0)
		return 0;
	if (count != 1 || !kelm_port_in_windows(card, port))
		return -EINVAL;
	if (get_user(value, buf))
		return -EFAULT;
	mutex_lock(&card->lock);
	ret = kelm_card_usable(kf);
	if (!ret) {
		outb(value, (u16)port);
		/* A write that went to an empty socket is reported, not taken for done. */
		ret = kelm_card_usable(kf);
	}
	mutex_unlock(&card->lock);
	return ret ? ret : 1;
}

static const struct file_operations kelm_fops = {
	.owner = THIS_MODULE,
	.open = kelm_open,
	.release = kelm_release,
	.read = kelm_read,
	.write = kelm_write,
	.llseek = default_llseek,
};

static struct kelm_card *kelm_card_of(struct device *dev)
{
	/* misc_register makes the miscdevice the device's driver data. */
	struct miscdevice *misc = dev_get_drvdata(dev);

	return container_of(misc, struct kelm_card, misc);
}

static ssize_t io_base_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	return sysfs_emit(buf, "%u\n", kelm_card_of(dev)->io_base);
}
static DEVICE_ATTR_RO(io_base);

static ssize_t io_second_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	return sysfs_emit(buf, "%u\n", kelm_card_of(dev)->io_second);
}
static DEVICE_ATTR_RO(io_second);

static struct attribute *kelm_attrs[] = {
	&dev_attr_io_base.attr,
	&dev_attr_io_second.attr,
	NULL,
};
ATTRIBUTE_GROUPS(kelm);

/* One configuration entry of the card's CIS: the core has put its I/O windows into
 * resource[0] (the larger) and resource[1] (CONF_AUTO_SET_IO); ask for them. An entry whose
 * windows are too small is refused here, so that pcmcia_loop_config goes on to the next entry.
 */
static int kelm_config_check(struct pcmcia_device *link, void *priv_data)
{
	/* Entry 0 is the card's default entry, not a configuration of its own. */
	if (link->config_index == 0)
		return -EINVAL;
	/* Until pcmcia_request_io, a window's end holds its length, not its last port. */
	if (link->resource[0]->end < KELM_FIRST_WINDOW_PORTS ||
	    link->resource[1]->end < KELM_SECOND_WINDOW_PORTS)
		return -ENODEV;
	return pcmcia_request_io(link);
}

static int kelm_probe(struct pcmcia_device *link)
{
	struct kelm_card *card;
	int ret;

	card = kzalloc(sizeof(*card), GFP_KERNEL);
	if (!card)
		return -ENOMEM;
	kref_init(&card->ref);
	mutex_init(&card->lock);
	card->index = kelm_take_number();
	if (card->index < 0) {
		dev_err(&link->dev, "already %d cards: no device number left\n", KELM_MAX_CARDS);
		ret = card->index;
		kfree(card);
		return ret;
	}

	link->config_flags |= CONF_AUTO_SET_IO;
	ret = pcmcia_loop_config(link, kelm_config_check, NULL);
	if (ret) {
		dev_err(&link->dev,
			"no configuration entry gives the card's I/O windows (%d and %d ports)\n",
			KELM_FIRST_WINDOW_PORTS, KELM_SECOND_WINDOW_PORTS);
		goto fail;
	}
	ret = pcmcia_enable_device(link);
	if (ret) {
		dev_err(&link->dev, "cannot enable the card's configuration: %d\n", ret);
		goto fail;
	}

	card->io_base = link->resource[0]->start;
	card->io_base_ports = resource_size(link->resource[0]);
	card->io_second = link->resource[1]->start;
	card->io_second_ports = resource_size(link->resource[1]);
	card->link = link;
	link->priv = card;

	snprintf(card->name, sizeof(card->name), "kelm%d", card->index);
	card->misc.minor = MISC_DYNAMIC_MINOR;
	card->misc.name = card->name;
	card->misc.fops = &kelm_fops;
	card->misc.parent = &link->dev;
	card->misc.groups = kelm_groups;
	ret = misc_register(&card->misc);
	if (ret) {
		dev_err(&link->dev, "cannot register /dev/%s: %d\n", card->name, ret);
		goto fail;
	}
	dev_info(&link->dev, "/dev/%s: ports %u-%u and %u-%u\n", card->name, card->io_base,
		 card->io_base + card->io_base_ports - 1, card->io_second,
		 card->io_second + card->io_second_ports - 1);
	return 0;

fail:
	pcmcia_disable_device(link);
	link->priv = NULL;
	kelm_give_back_number(card);
	kref_put(&card->ref, kelm_free);
	return ret;
}

static void kelm_remove(struct pcmcia_device *link)
{
	struct kelm_card *card = link->priv;

	/* No new opens from here on; files still open get -ENODEV. */
	misc_deregister(&card->misc);
	mutex_lock(&card->lock);
	card->link = NULL;
	mutex_unlock(&card->lock);
	pcmcia_disable_device(link);
	link->priv = NULL;
	/* The name is free again: the card plugged in next is /dev/kelmN once more. */
	kelm_give_back_number(card);
	kref_put(&card->ref, kelm_free);
}

/* Power goes: a recording is stopped first, and no access reaches the card until resume. */
static int kelm_suspend(struct pcmcia_device *link)
{
	struct kelm_card *card = link->priv;

	if (!card)
		return 0;
	mutex_lock(&card->lock);
	if (card->link && pcmcia_dev_present(card->link))
		kelm_stop_if_running(card);
	card->suspended = true;
	mutex_unlock(&card->lock);
	return 0;
}

/* The core has switched the card's configuration on again. The card was reset by the loss of
 * power; it is stopped again all the same, and the files opened before are stale.
 */
static int kelm_resume(struct pcmcia_device *link)
{
	struct kelm_card *card = link->priv;

	if (!card)
		return 0;
	mutex_lock(&card->lock);
	card->suspended = false;
	card->generation++;
	if (card->link && pcmcia_dev_present(card->link))
		kelm_stop_if_running(card);
	mutex_unlock(&card->lock);
	return 0;
}

/* Filled from the module parameters before the driver registers; the second entry ends the
 * table. No MODULE_DEVICE_TABLE: the IDs are not known when the module is built, so it is loaded
 * by name (modules-load.d) with its options from modprobe.d.
 */
static struct pcmcia_device_id kelm_ids[2];

static struct pcmcia_driver kelm_driver = {
	.name = "kelm_cs",
	.owner = THIS_MODULE,
	.id_table = kelm_ids,
	.probe = kelm_probe,
	.remove = kelm_remove,
	.suspend = kelm_suspend,
	.resume = kelm_resume,
};

static void kelm_set_product_id(struct pcmcia_device_id *id, int which, const char *text)
{
	id->match_flags |= PCMCIA_DEV_ID_MATCH_PROD_ID1 << which;
	id->prod_id[which] = text;
	/* The core checks each string against its hash when the driver registers. */
	id->prod_id_hash[which] = crc32(0, text, strlen(text));
}

static bool kelm_given(const char *text)
{
	return text && *text;
}

static int kelm_ids_from_parameters(struct pcmcia_device_id *id)
{
	if (manf_id >= 0 || card_id >= 0) {
		if (manf_id < 0 || manf_id > 0xffff || card_id < 0 || card_id > 0xffff) {
			pr_err("kelm_cs: give both manf_id and card_id, each 0 to 0xffff\n");
			return -EINVAL;
		}
		id->match_flags = PCMCIA_DEV_ID_MATCH_MANF_ID | PCMCIA_DEV_ID_MATCH_CARD_ID;
		id->manf_id = manf_id;
		id->card_id = card_id;
	}
	if (kelm_given(prod_id2) && !kelm_given(prod_id1)) {
		pr_err("kelm_cs: prod_id2 needs prod_id1\n");
		return -EINVAL;
	}
	if (kelm_given(prod_id1))
		kelm_set_product_id(id, 0, prod_id1);
	if (kelm_given(prod_id2))
		kelm_set_product_id(id, 1, prod_id2);
	if (!id->match_flags)
		pr_info("kelm_cs: no card IDs given (manf_id and card_id, or prod_id1): no card binds\n");
	return 0;
}

static int __init kelm_init(void)
{
	int ret = kelm_ids_from_parameters(&kelm_ids[0]);

	if (ret)
		return ret;
	return pcmcia_register_driver(&kelm_driver);
}

static void __exit kelm_exit(void)
{
	pcmcia_unregister_driver(&kelm_driver);
}

module_init(kelm_init);
module_exit(kelm_exit);

MODULE_DESCRIPTION("Waveform memory card: its two I/O windows as /dev/kelmN");
MODULE_LICENSE("GPL");
